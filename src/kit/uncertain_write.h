// Whether a write's failure leaves its outcome unknown: its request went out and its answer is
// missing, cut short or unreadable, so only reading back what it would change can tell whether it
// was done. A refusal, a refused connection and every read are never uncertain.
#pragma once

#include "core/api/api_exception.h"

#include <exception>

inline bool isUncertainWrite(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiTransportError &e) {
        return e.uncertain;
    } catch (...) {
    }
    return false;
}
