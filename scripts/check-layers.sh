#!/usr/bin/env bash
# Checks that includes point one way between the project's folders: each
# folder of code may include only the folders its row names (and itself).
# Every folder that holds code has a row here and a line in the Rooms table
# of docs/layout.md. Run by the test command; prints every back-edge and
# every folder without its row or line, and fails on the first run that has
# one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders (or single headers, or a pattern of headers) it may
# include, and with a leading "!" the folders inside those that it may not.
# The longest folder that contains a file decides its row. The rooms of sim/
# are stacked: each may include only the rooms below it. Each room of the
# controls has a row of its own; a room without one may include only the
# core.
rules=(
  "platform:platform"
  "hwaccess:hwaccess platform"
  "tools:tools platform"
  "tools/cli:tools/cli tools platform"
  "sim:sim/bus"  # a file outside the rooms: the ground only
  "sim/bus:sim/bus"
  "sim/regs:sim/regs sim/bus"
  "sim/pci:sim/pci sim/regs sim/bus"
  "sim/config:sim/config sim/pci sim/regs sim/bus platform"
  "sim/i2c:sim/i2c sim/config sim/pci sim/regs sim/bus"
  "sim/parts:sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus"
  "sim/engines:sim/engines sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus"
  "sim/images:sim/images sim/engines sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus tools"
  "sim/board:sim/board sim/images sim/engines sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus"
  "sim/machine:sim/machine sim/board sim/images sim/engines sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus platform"
  "sim/file:sim/file sim/machine sim/board sim/images sim/engines sim/parts sim/i2c sim/config sim/pci sim/regs sim/bus platform nlohmann"
  "flash:flash !flash/ui hwaccess platform"
  "flash/table:flash/table flash/drivers hwaccess platform"
  "flash/drivers:flash/drivers flash/COsDepend.h hwaccess platform"
  "flash/ui:flash hwaccess platform"
  "flash/ui/main.cpp:flash/ui platform sim/file"
  "devlib/core:devlib/core hwaccess platform"
  "devlib/controls:devlib/core hwaccess platform"
  "devlib/controls/i2c:devlib/controls/i2c devlib/controls/clock devlib/core hwaccess platform"
  "devlib/controls/mc:devlib/controls/mc devlib/core hwaccess platform"
  "devlib/controls/rom:devlib/controls/rom devlib/core hwaccess platform"
  "devlib/controls/pll:devlib/controls/pll devlib/core hwaccess platform"
  "devlib/controls/pcie:devlib/controls/pcie devlib/core hwaccess platform"
  "devlib/controls/clock:devlib/controls/clock devlib/core hwaccess platform"
  "devlib/controls/display:devlib/controls/display devlib/controls/clock devlib/core hwaccess platform"
  "devlib/controls/thermal:devlib/controls/thermal devlib/controls/i2c devlib/core hwaccess platform"
  "devlib/controls/current:devlib/controls/current devlib/controls/i2c devlib/core hwaccess platform"
  "devlib/controls/voltage:devlib/controls/voltage devlib/controls/current devlib/controls/i2c devlib/core hwaccess platform"
  "devlib/controls/powerstate:devlib/controls/powerstate devlib/controls/clock devlib/controls/voltage devlib/core hwaccess platform power/KT_Instance.h power/core/KHM_EntryPoints.h"
  "devlib/devices:devlib/devices devlib/core devlib/controls hwaccess platform"
  "devlib/machine:devlib/machine"
  "devlib/machine/ToolMachine.cpp:devlib/machine platform sim/file"
  "devlib/powerhost:devlib/powerhost devlib/core hwaccess platform power/core"
  # The power library's rooms, lowest first; none may include the host.
  "power:power !devlib/powerhost hwaccess platform"
  "power/core:power/core !devlib/powerhost hwaccess platform"
  "power/readers:power/readers power/core !devlib/powerhost hwaccess platform"
  "power/backends:power/core !devlib/powerhost"  # a file outside the back ends' folders: the core only
  "power/backends/dummy:power/backends/dummy power/readers power/core !devlib/powerhost hwaccess platform"
  "power/backends/tx10:power/backends/tx10 power/readers power/core !devlib/powerhost hwaccess platform"
  "power/backends/tx1x:power/backends/tx1x power/backends/tx10 power/readers power/core !devlib/powerhost hwaccess platform"
  "power/backends/tx20:power/backends/tx20 power/backends/tx1x/KhwTX1xTuning.h power/backends/tx10 power/readers power/core !devlib/powerhost hwaccess platform"
  "power/backends/tn20:power/backends/tn20 power/backends/tx10 power/readers power/core !devlib/powerhost hwaccess platform"
  # A thermal driver sees a back end through its state header alone.
  "power/thermal:power/thermal power/backends/*/*State.h power/readers power/core !devlib/powerhost hwaccess platform"
)

code_files() {
  git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | grep -vE '^(tests|bench|fuzz|build[^/]*)/'
}

# Every quoted include of every code file, as "file:target", checked in one
# pass against the rows: the longest row folder that holds the file decides;
# a target is allowed when some prefix of the row takes it (a folder, a
# single header or a header pattern) and no "!" prefix holds it.
status=0
violations=$(code_files | xargs -d '\n' awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]+"/ {
    split($0, quoted, "\""); print FILENAME ":" quoted[2] }' |
  awk -v rows="$(printf '%s\n' "${rules[@]}")" '
    function within(target, prefix, pattern) {
      if (index(prefix, "*")) {
        pattern = prefix
        gsub(/[.]/, "[.]", pattern)
        gsub(/[*]/, ".*", pattern)
        return target ~ ("^" pattern "$")
      }
      return target == prefix || substr(target, 1, length(prefix) + 1) == prefix "/"
    }
    BEGIN {
      count = split(rows, lines, "\n")
      for (i = 1; i <= count; i++) {
        if (lines[i] == "") continue
        split(lines[i], parts, ":")
        folder[++n] = parts[1]
        allowed[n] = parts[2]
      }
    }
    {
      split($0, pair, ":")
      file = pair[1]; target = pair[2]
      best = 0
      for (i = 1; i <= n; i++)
        if (within(file, folder[i]) && (!best || length(folder[i]) > length(folder[best]))) best = i
      if (!best) next
      ok = 0
      m = split(allowed[best], prefixes, " ")
      for (j = 1; j <= m; j++) {
        if (substr(prefixes[j], 1, 1) == "!") {
          if (within(target, substr(prefixes[j], 2))) { ok = 0; break }
        } else if (within(target, prefixes[j])) ok = 1
      }
      if (!ok) print file " includes " target
    }')
if [ -n "$violations" ]; then
  echo "$violations"
  echo "include directions violated (rules in scripts/check-layers.sh)"
  status=1
fi

# A new room comes with its row above and its line in the Rooms table.
rooms=$(sed -n '/^## Rooms/,/^## [^R]/p' docs/layout.md | sed -nE 's/^\| `([^`]+)\/` \|.*/\1/p')
while IFS= read -r folder; do
  row=0
  for rule in "${rules[@]}"; do
    if [[ ${rule%%:*} == "$folder" ]]; then row=1; fi
  done
  if (( ! row )); then
    echo "$folder holds code but has no row in scripts/check-layers.sh"
    status=1
  fi
  if ! grep -qxF "$folder" <<<"$rooms"; then
    echo "$folder holds code but has no line in the Rooms table of docs/layout.md"
    status=1
  fi
done < <(code_files | sed -E 's|/[^/]*$||' | sort -u)

exit $status
