#!/usr/bin/env bash
# What a host's preset menu offers: lv2info (lilv-utils), given the built
# bundle alone in LV2_PATH, lists the plugin's presets by their labels, one
# for each built-in set-up, and no other. Skipped (77) when lv2info is
# missing.
#
#   lv2info_presets_test.sh BUNDLE_DIR
set -uo pipefail
bundle=$1
source "$(dirname "$0")/../support/check.sh"

if ! command -v lv2info >/dev/null; then
  echo "skipped: lv2info is missing (scripts/setup installs lilv-utils)"
  exit 77
fi

# lilv takes only absolute paths.
lv2_path=$(cd "$(dirname "$bundle")" && pwd)
info=$(LV2_PATH="$lv2_path" lv2info urn:orvaly:instrument 2>&1)
# The labels: the lines after "Presets:" up to the next blank line.
presets=$(awk '/^\tPresets:/ { listing = 1; next } listing && /^[[:space:]]*$/ { exit }
               listing { sub(/^[[:space:]]+/, ""); print }' <<<"$info" | sort)
echo "presets: $(tr '\n' ';' <<<"$presets")"

check "lv2info lists the presets General MIDI and Built-in song, and no other" \
  [ "$presets" = "$(printf 'Built-in song\nGeneral MIDI')" ]

[ "$failures" -eq 0 ] || echo "$info"
[ "$failures" -eq 0 ]
