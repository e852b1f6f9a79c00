#!/usr/bin/env bash
# Proves that the committed text code tables of tv/mpeg are what
# gen_text_code_tables.py makes of the data in ../shared/data, and that the
# generator refuses damaged data by naming the failed check. A clone
# without ../shared/data skips this with a message.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/../shared/data"
gen="$root/scripts/gen_text_code_tables.py"
outputs=(freesat_huffman_tables.cpp atsc_huffman_tables.cpp)

if [ ! -d "$data/freesat" ] || [ ! -d "$data/atsc" ]; then
    echo "check_text_code_tables: skipped, no data in $data"
    exit 0
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

python3 "$gen" --data "$data" --out "$tmp/out"
for f in "${outputs[@]}"; do
    if ! cmp -s "$tmp/out/$f" "$root/tv/mpeg/$f"; then
        echo "check_text_code_tables: tv/mpeg/$f differs from what the data give;" \
             "run scripts/gen_text_code_tables.py" >&2
        exit 1
    fi
done

# Each damaged copy must fail, naming the check that catches it.
expect_refusal() {
    local check="$1" copy="$2" log="$tmp/log"
    if python3 "$gen" --data "$copy" --out "$tmp/refused" 2>"$log"; then
        echo "check_text_code_tables: damaged data ($check) were accepted" >&2
        exit 1
    fi
    if ! grep -q "check failed: $check:" "$log"; then
        echo "check_text_code_tables: damaged data did not fail '$check':" >&2
        cat "$log" >&2
        exit 1
    fi
    rm -rf "$copy"
}

damaged() {
    local copy="$tmp/data-$1"
    cp -r "$data" "$copy"
    echo "$copy"
}

copy="$(damaged dropped)"
sed -i '100d' "$copy/freesat/freesat.t1"
expect_refusal "entry count" "$copy"

copy="$(damaged cut)"
head -c 1900 "$data/atsc/a65-title.bin" > "$copy/atsc/a65-title.bin"
expect_refusal "block size" "$copy"

copy="$(damaged telling)"
sed -i '1s/^START:010:A:$/START:010:B:/' "$copy/freesat/freesat.t2"
expect_refusal "telling rows" "$copy"

copy="$(damaged space)"
# One code after a space moved to after an exclamation mark.
line="$(grep -n '^ :' "$copy/freesat/freesat.t1" | head -1 | cut -d: -f1)"
sed -i "${line}s/^ :/!:/" "$copy/freesat/freesat.t1"
expect_refusal "codes after a space" "$copy"

copy="$(damaged node)"
# The first node byte of the first tree pointing far past its tree.
printf '\x7f' | dd of="$copy/atsc/a65-description.bin" bs=1 seek=256 conv=notrunc status=none
expect_refusal "node indexes" "$copy"

echo "check_text_code_tables: committed tables match the data"
