#!/usr/bin/env bash
# Headers claiming absurd pictures: zrvinfo and zrvdump answer at once with the decoder's text
# and exit code 1, whatever the sizes would wrap to in 32 bits; a picture without columns or
# rows dumps empty pictures.
set -u
zrvdump=$1 zrvinfo=$2 movie=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A copy of the movie whose header claims width x height.
claiming() {
  local out=$work/$1x$2.zrv
  cp "$movie" "$out"
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))" |
    dd of="$out" bs=1 seek=20 conv=notrunc status=none
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))" |
    dd of="$out" bs=1 seek=24 conv=notrunc status=none
  echo "$out"
}

for size in "16384 16384" "65536 65536" "4294967295 4294967295" "4294967295 8"; do
  set -- $size
  file=$(claiming "$1" "$2")
  for run in "$zrvinfo $file" "$zrvdump $file" "$zrvdump $file --planes $work" "$zrvdump $file --rgb $work"; do
    out=$(timeout 20 $run 2>&1 >/dev/null)
    code=$?
    if [ $code -ne 1 ] || [ "${out##*: }" != "Out of memory." ]; then
      echo "$1 x $2: '$run' answered $code: $out"
      failed=1
    fi
  done
done

for size in "0 240" "320 0"; do
  set -- $size
  file=$(claiming "$1" "$2")
  mkdir -p "$work/rgb$1"
  if ! timeout 60 "$zrvdump" "$file" --rgb "$work/rgb$1"; then
    echo "$1 x $2: --rgb failed"
    failed=1
  elif [ "$(stat -c %s "$work/rgb$1/0001.bgra")" != 0 ]; then
    echo "$1 x $2: the picture is not empty"
    failed=1
  fi
done

[ $failed = 0 ] && echo "picture limits: 1 passed, 0 failed"
exit $failed
