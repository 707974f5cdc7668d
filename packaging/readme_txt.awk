# Writes README.txt for the Windows zip from README.md: the title, the first
# paragraph and the sections for players, as plain text with CR LF line
# ends. Code blocks of shell commands are left out, other code blocks are
# indented with their prompts as a Windows command prompt shows them, and
# each table row becomes a block of "column: value" lines. Links within the
# README keep only their text.
# Usage: awk -v output=README.txt -f readme_txt.awk README.md

BEGIN {
  # The sections for players, and the subsections of them that are not.
  split("Using it|What the last line means|Windows|Companion programs", names, "|")
  for (i in names) player_section[names[i]] = 1
  builder_subsection["Building and testing the Windows programs"] = 1
  builder_subsection["Their tests"] = 1
  # Subsections for players in sections that are not.
  player_subsection["A leftover tobrevin.tmp"] = 1
  # The folder the examples' prompt stands in.
  prompt = "C:\\Games\\Tobrevin> "
  part = "title"      # title, intro, skip or keep
  in_code = 0
  skip_code = 0
  table_row = 0
}

# Markdown's inline marks gone: code spans, bold and italics, links.
function plain(text) {
  gsub(/`/, "", text)
  gsub(/\*\*/, "", text)
  while (match(text, /\*[^* ][^*]*\*/)) {
    text = substr(text, 1, RSTART - 1) substr(text, RSTART + 1, RLENGTH - 2) \
           substr(text, RSTART + RLENGTH)
  }
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    link = substr(text, RSTART, RLENGTH)
    split(link, parts, /\]\(/)
    target = substr(parts[2], 1, length(parts[2]) - 1)
    text = substr(text, 1, RSTART - 1) substr(parts[1], 2) \
           (target ~ /^#/ ? "" : " (" target ")") substr(text, RSTART + RLENGTH)
  }
  return text
}

function emit(line) { printf "%s\r\n", line > output }

function underline(text, mark,    rule) {
  rule = text
  gsub(/./, mark, rule)
  emit(rule)
}

# Prints `text` wrapped at 76 columns, each line after `first` indented.
function wrap(first, text, indent,    words, n, i, line) {
  n = split(text, words, / +/)
  line = first
  for (i = 1; i <= n; i++) {
    if (words[i] == "") continue
    if (length(line) + 1 + length(words[i]) > 76 && line !~ /^ *$/) {
      emit(line)
      line = indent words[i]
    } else {
      line = line (line ~ /^ *$/ || line ~ /: $/ ? "" : " ") words[i]
    }
  }
  if (line !~ /^ *$/) emit(line)
}

# The cells of a table row, trimmed, in cell[1..n]; returns n.
function cells(row,    n, i) {
  sub(/^ *\| */, "", row)
  sub(/ *\| *$/, "", row)
  n = split(row, cell, / *\| */)
  for (i = 1; i <= n; i++) cell[i] = plain(cell[i])
  return n
}

/^```/ {
  if (part != "keep" && part != "intro") next
  if (in_code) {
    in_code = 0
    if (!skip_code) emit("")
    next
  }
  in_code = 1
  skip_code = ($0 ~ /^```sh/)
  windows_paths = 0
  next
}
in_code {
  if ((part == "keep" || part == "intro") && !skip_code) {
    line = $0
    # A command and what it prints, as at a Windows prompt: the prompt of
    # the game's folder, and paths with backslashes.
    if (line ~ /^\$ /) { line = prompt substr(line, 3); windows_paths = 1 }
    if (windows_paths) gsub(/\//, "\\", line)
    emit(line == "" ? "" : "    " line)
  }
  next
}

/^# / {
  title = plain(substr($0, 3))
  emit(title)
  underline(title, "=")
  part = "intro"
  next
}
/^## / {
  name = substr($0, 4)
  part = (name in player_section) ? "keep" : "skip"
  section_part = part
  if (part == "keep") {
    emit(plain(name))
    underline(plain(name), "-")
  }
  next
}
/^### / {
  name = substr($0, 5)
  if (section_part == "keep") part = (name in builder_subsection) ? "skip" : "keep"
  else part = (name in player_subsection) ? "keep" : "skip"
  if (part == "keep") emit(plain(name))
  next
}

part == "intro" {
  # Only the first paragraph: what the tool does.
  if ($0 == "" && intro_lines > 0) { emit(""); part = "skip"; next }
  if ($0 != "") intro_lines++
  emit(plain($0))
  next
}
part != "keep" { next }

/^\|/ {
  if ($0 ~ /^\|[-| :]+\|$/) next
  if (table_row == 0) {
    ncolumns = cells($0)
    for (i = 1; i <= ncolumns; i++) column[i] = cell[i]
  } else {
    n = cells($0)
    emit(cell[1])
    for (i = 2; i <= n; i++) wrap("    " column[i] ": ", cell[i], "        ")
    emit("")
  }
  table_row++
  next
}
{
  # The blank line that ends a table is already out.
  if (table_row > 0 && $0 == "") { table_row = 0; next }
  table_row = 0
  emit(plain($0))
}
