// The program's one icon set: small line icons kept as SVG files in the kit's resources
// (src/kit/icons/*.svg, drawn in a 16 × 16 box with `currentColor` strokes). The sidebar, the
// header, kit buttons and kit fields all take their icons from here; the colour is given when an
// icon is asked for, so a file serves every colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

enum class Icon {
    // The sidebar's icons.
    Dashboard, Patients, Queue, Calendar, Clock, Help, Referral, Timeline, Bulb, Video, Sparkle, Bed,
    Handover, Scan, Theatre, Receipt, Chart, Wallet, Shield, Report, Flask, Box, Pill, Hand, CheckIn,
    Globe, House, Badge, Clipboard, Alert, Wrench, Tasks, Approve, Gauge, Building, Users, Key, Layers,
    Stethoscope, Tag, Copy, Flow, Sliders, Mail, Database, Sync, Download, Activity, Lock, Book, Gear,
    User, Handshake, Card, Upload, Search, Heart, Cross,
    // Buttons and fields.
    Plus, Check, Trash, Close, ChevronDown, ChevronRight, Eye, EyeOff, Document, Link, ChevronLeft,
    MapPin, Pencil, Power, More, Printer, Send, Money,
    // Synchronisation and its records: a cloud in step or cut off, a retry, a split, an inbox,
    // the two directions.
    CloudCheck, CloudOff, Retry, Split, Inbox, ArrowUp, ArrowDown,
    // Staff calls and chat: a call, hanging up, the microphone on and off, a message; starting
    // and ending a session.
    Phone, PhoneOff, Mic, MicOff, Message, Play, Stop,
};

namespace KitIcons {

// Every icon of the set, in the enum's order.
QList<Icon> all();
// The resource path of an icon's file (":/kit/icons/<name>.svg").
QString path(Icon which);
// The icon in one colour; it renders sharp at any size. A null icon only when its file is missing
// or does not parse, which the kit's tests rule out for every member of the set.
QIcon icon(Icon which, const QColor &color);

} // namespace KitIcons
