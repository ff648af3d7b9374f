#!/usr/bin/env bash
# The built bundle's Turtle (the plugin and its presets) checked against the installed LV2 specifications
# by lv2_validate: no error, and a plugin description it can read at all
# (a file it cannot parse is an error too).
#
#   lv2_validate_test.sh BUNDLE_DIR
set -uo pipefail
bundle=$1

output=$(lv2_validate "$bundle"/manifest.ttl "$bundle"/orvaly.ttl "$bundle"/presets.ttl 2>&1)
status=$?
echo "$output"
if [ "$status" -ne 0 ]; then
  echo "FAILED: lv2_validate exited with $status"
  exit 1
fi
if ! grep -q "^Found 0 errors" <<<"$output" || grep -qi "error:" <<<"$output"; then
  echo "FAILED: lv2_validate reports errors"
  exit 1
fi
echo "ok: lv2_validate reports no error"
