#!/usr/bin/env bash
# Checks that a binary holds no instruction beyond the x86-64 baseline
# (SSE2) outside the functions built for a richer instruction set, whose
# names carry it as a template argument: baseline-instructions.sh BINARY.
# tzcnt is left alone: it is rep bsf, which any x86-64 runs.
set -euo pipefail
binary=$1
# Whole mnemonics, with the size suffix objdump may add: a prefix alone
# would also take baseline ones (andn for SSE2's andnpd, pext for pextrw).
beyond='^(v[a-uw-z][a-z0-9]*|(addsub|hadd|hsub)p[sd]|movddup|movs[hl]dup|lddqu|pshufb|palignr|phadd(w|d|sw)|phsub(w|d|sw)|pabs[bwd]|psign[bwd]|pmaddubsw|pmulhrsw|pmin(sb|sd|uw|ud)|pmax(sb|sd|uw|ud)|ptest|pblendw|pblendvb|blendv?p[sd]|pmulld|pmov[sz]x(bw|bd|bq|wd|wq|dq)|pextr[bdq]|pinsr[bdq]|pcmpeqq|pcmpgtq|packusdw|round[sp][sd]|dpp[sd]|insertps|extractps|movntdqa|phminposuw|pcmp[ei]str[im]|crc32[bwlq]?|popcnt[wlq]?|lzcnt[wlq]?|andn[lq]?|bextr[lq]?|(blsi|blsr|blsmsk)[lq]?|bzhi[lq]?|mulx[lq]?|pdep[lq]?|pext[lq]?|rorx[lq]?|sarx[lq]?|shlx[lq]?|shrx[lq]?|movbe[wlq]?)$'
found=$(objdump -d --no-show-raw-insn -C "$binary" | awk -v beyond="$beyond" '
  /^[0-9a-f]+ <.*>:$/ { function_name = $0; dispatched = function_name ~ /\(packrill::InstructionSet\)[12]/; next }
  !dispatched && NF >= 2 {
    split($0, fields, "\t")
    mnemonic = fields[2]; sub(/ .*/, "", mnemonic)
    if (mnemonic ~ beyond) print mnemonic " in " function_name
  }' | sort | uniq -c | sort -rn)
if [ -n "$found" ]; then
  echo "$binary runs instructions beyond the x86-64 baseline outside the dispatched paths:"
  echo "$found" | head -40
  exit 1
fi
dispatched=$(objdump -d --no-show-raw-insn -C "$binary" | grep -c '^[0-9a-f]* <.*(packrill::InstructionSet)[12]' || true)
echo "$binary: baseline only, outside $dispatched functions built for a richer set"
