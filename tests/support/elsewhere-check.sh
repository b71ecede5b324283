#!/bin/sh
# The second pass (label "elsewhere") is only worth its time when the machine really looks like
# another one: the time zone, the locale and the second font set must all have taken effect.
fail() { echo "elsewhere: $*" >&2; exit 1; }
[ "$(date +%z)" = "+1400" ] || fail "TZ=$TZ did not take effect (the offset is $(date +%z))"
locale -a 2>/dev/null | grep -qix 'de_DE.utf8' || fail "the de_DE.UTF-8 locale is missing: scripts/setup makes it"
[ "$(locale decimal_point 2>/dev/null)" = "," ] || fail "LC_ALL=$LC_ALL did not take effect"
[ "$(fc-match -f '%{family}' sans-serif)" = "Nimbus Sans" ] || fail "the second font set ($FONTCONFIG_FILE) did not take effect"
fc-list : family | grep -qx 'DejaVu Sans' || fail "the program's fonts (fonts-dejavu-core) are missing"
echo "elsewhere: $(date +%z), $LC_ALL, sans-serif is $(fc-match -f '%{family}' sans-serif)"
