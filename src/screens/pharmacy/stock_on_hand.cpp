/*
 * Adds stock rows up into one quantity per item.
 */
#include "screens/pharmacy/stock_on_hand.h"

QHash<QString, Decimal> stockByItem(const Records &rows, bool orQuantity)
{
    QHash<QString, Decimal> stock;
    for (const json::object &row : rows) {
        if (!J(row)["itemId"].has())
            continue;
        const QString item = J(row)["itemId"].str();
        const bool onHand = J(row)["qtyOnHand"].has();
        // A present qtyOnHand wins even with orQuantity set; rows of 5 and 2.5 for one item give
        // 7.5.
        const json::value *amount = onHand || !orQuantity ? J(row)["qtyOnHand"].value() : J(row)["quantity"].value();
        stock[item] = stock.value(item) + Decimal::of(amount);
    }
    return stock;
}
