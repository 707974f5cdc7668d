# Writes one player's text from the players' guide, docs/players.md: the
# parts marked for that text, as plain ASCII wrapped at 72 columns, with
# CR LF line ends for Windows and DOS. The same guide always gives the same
# bytes: nothing of the time, the folders or the locale goes in.
# Usage: LC_ALL=C awk -v text=windows-zip -v version=1.2.0 -v output=FILE \
#            -f player_text.awk docs/players.md
# text is windows-zip, windows-kit, dos-zip, dos-kit or linux-kit. On a
# mark it does not know, or Markdown it does not take, it says where and
# exits 1.
#
# What the guide may hold, and what each becomes:
#   <!-- for: NAME... -->  a mark: the lines up to the next mark are for the
#                          texts it names (a text, its system, zip, kit, all
#                          or none); everything before the first mark is
#                          for none
#   # Title                the title, underlined with =
#   ## Section             two empty lines, the heading, underlined with -
#   a paragraph            wrapped
#   1. item, - item        wrapped, the lines after the first indented
#   - `line`\              the line alone, and what follows it, indented by
#                          four, on the lines below
#   ``` ... ```            each line as it stands, indented by four, its tabs
#                          as spaces
# Backticks are dropped and @VERSION@ becomes the version.

BEGIN {
  split("windows-zip windows-kit dos-zip dos-kit linux-kit", texts, " ")
  for (i in texts) known[texts[i]] = 1
  if (!(text in known)) fail("unknown text '" text "'")
  split("windows dos linux zip kit all none", groups, " ")
  for (i in texts) valid[texts[i]] = 1
  for (i in groups) valid[groups[i]] = 1
  system_name = text
  sub(/-.*/, "", system_name)
  edition = text
  sub(/^[^-]*-/, "", edition)
  line_end = (system_name == "linux") ? "\n" : "\r\n"
  width = 72
  on = 0          # whether the lines read now are for this text
  in_code = 0
  owed = 0        # empty lines owed before the next line written
  written = 0     # lines written
  block = ""      # the paragraph or item being gathered, if any
}

function fail(message) {
  printf "player_text.awk: %s\n", message > "/dev/stderr"
  failed = 1
  exit 1
}

# Writes one line, after the empty lines owed; every byte must be printable
# ASCII.
function put(line,    i) {
  if (line ~ /[^ -~]/) fail("line " NR ": not plain ASCII: " line)
  if (written > 0) {
    for (i = 0; i < owed; i++) printf "%s", line_end > output
  }
  owed = 0
  printf "%s%s", line, line_end > output
  written++
}

function owe(n) { if (owed < n) owed = n }

# Puts the heading `text`, then a rule of `mark` as long as it, then owes
# the empty line after them.
function underlined(text, mark,    rule) {
  put(text)
  rule = text
  gsub(/./, mark, rule)
  put(rule)
  owe(1)
}

# Markdown's code marks gone; any other mark is refused.
function plain(words) {
  if (words ~ /\*\*|\]\(|^ *\||^ *>/) fail("line " NR ": Markdown this script does not take: " words)
  gsub(/`/, "", words)
  return words
}

# Starts gathering a block whose first line begins with `first` and whose
# other lines begin with `indent`.
function begin_block(first, indent, words) {
  flush()
  block = words
  block_first = first
  block_indent = indent
  gathering = 1
}

# Writes the block gathered so far, wrapped.
function flush(    n, i, words, line, count) {
  if (!gathering) return
  gathering = 0
  n = split(plain(block), words, / +/)
  line = block_first
  count = 0
  for (i = 1; i <= n; i++) {
    if (words[i] == "") continue
    if (count > 0 && length(line) + 1 + length(words[i]) > width) {
      put(line)
      line = block_indent words[i]
    } else {
      line = line (count > 0 ? " " : "") words[i]
    }
    count++
  }
  if (count > 0) put(line)
}

# A code line with its tabs turned into spaces, to the next multiple of 8.
function untab(line,    out, i, c) {
  out = ""
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    if (c == "\t") {
      do out = out " "; while (length(out) % 8 != 0)
    } else {
      out = out c
    }
  }
  return out
}

/^<!-- for: .* -->$/ {
  marks = $0
  sub(/^<!-- for: /, "", marks)
  sub(/ -->$/, "", marks)
  n = split(marks, names, " ")
  if (n == 0) fail("line " NR ": a mark that names no text")
  on = 0
  for (i = 1; i <= n; i++) {
    if (!(names[i] in valid)) fail("line " NR ": unknown mark '" names[i] "'")
    if (names[i] == "all" || names[i] == text || names[i] == system_name || names[i] == edition) on = 1
  }
  next
}
on && /<!--|-->/ { fail("line " NR ": a comment that is not a mark") }

{ gsub(/@VERSION@/, version) }

/^ *```/ {
  if (in_code) {
    in_code = 0
    if (on) owe(1)
  } else {
    in_code = 1
    if (on) {
      flush()
      owe(1)
      match($0, /^ */)
      code_indent = sprintf("%" (4 + RLENGTH) "s", "")
      fence_indent = RLENGTH
    }
  }
  next
}
in_code {
  if (on) put($0 == "" ? "" : code_indent untab(substr($0, fence_indent + 1)))
  next
}

# An empty line ends a block, whichever text it is for.
/^ *$/ {
  flush()
  if (on) owe(1)
  next
}
!on { next }

/^# / {
  flush()
  underlined(plain(substr($0, 3)), "=")
  next
}
/^## / {
  flush()
  owe(2)
  underlined(plain(substr($0, 4)), "-")
  next
}
/^#/ { fail("line " NR ": only # and ## headings are taken") }

/^- `[^`]*`\\$/ {
  flush()
  term = $0
  sub(/^- `/, "", term)
  sub(/`\\$/, "", term)
  put(term)
  begin_block("    ", "    ", "")
  next
}
/^[0-9]+\. / {
  match($0, /^[0-9]+\. /)
  begin_block(substr($0, 1, RLENGTH), sprintf("%" RLENGTH "s", ""), substr($0, RLENGTH + 1))
  next
}
/^- / {
  begin_block("- ", "  ", substr($0, 3))
  next
}
/^ / {
  if (!gathering) fail("line " NR ": an indented line outside a list")
  sub(/^ +/, "")
  block = block " " $0
  next
}
{
  if (gathering) block = block " " $0
  else begin_block("", "", $0)
}

END {
  if (failed) exit 1
  if (in_code) fail("a code block is not closed")
  flush()
  if (written == 0) fail("nothing is marked for '" text "'")
  close(output)
}
