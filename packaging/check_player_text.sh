#!/usr/bin/env bash
# Checks one player's text as the player gets it (made from the players'
# guide by the text maker, texts/): in a Windows or Linux text of the kit
# in LANGUAGE (en by default, or any language of the page), valid UTF-8
# (a Windows text that is not plain ASCII starting with the byte-order
# mark that Notepad reads it by), and in every DOS text and every text of
# the release's zips plain ASCII English; its system's line ends, nothing
# of the Markdown or the marks of its source, the title and every section
# in order in its language, every line the update can end with in English
# on a line of its own, what that player must be told (how to check a
# download, and in a kit's text the data file, with its system's own
# command; the record's two SHA-256), nothing of another system (for
# Windows and DOS nothing of Linux: FIFOs, root, signals, "128 plus", bind
# mounts, /dev, O_TMPFILE, Wine, the build and its tests), no bytes spoken
# of by number, and no claim that its other parts deny.
# check_player_text_test.sh feeds it texts known to be bad.
# Usage: check_player_text.sh windows-zip|windows-kit|dos-zip|dos-kit|linux-kit FILE [LANGUAGE]
# Prints each fault and exits 1 when there is one.
set -euo pipefail
export LC_ALL=C
text=$1 file=$2 language=${3:-en}
system=${text%%-*} edition=${text#*-}

failures=0
fail() { echo "FAIL: $file ($text): $*"; failures=$((failures + 1)); }

case $text in
  windows-zip | windows-kit | dos-zip | dos-kit | linux-kit) ;;
  *) echo "usage: check_player_text.sh windows-zip|windows-kit|dos-zip|dos-kit|linux-kit FILE [LANGUAGE]" >&2; exit 2 ;;
esac
case $language in
  en | de | fr | es | pt-BR | it | pl | ru | ja | zh-Hans) ;;
  *) echo "check_player_text.sh: unknown language '$language'" >&2; exit 2 ;;
esac
if [ "$language" != en ] && [ "$text" != windows-kit ] && [ "$text" != linux-kit ]; then
  echo "check_player_text.sh: the $text text is in English alone" >&2
  exit 2
fi
[ -s "$file" ] || { echo "FAIL: $file ($text): missing or empty"; exit 1; }

# The bytes: plain ASCII for DOS, the zips and English without the
# publisher's words; otherwise valid UTF-8, with the byte-order mark on
# Windows and none on Linux. Each line ended as its system ends lines.
bom=$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')
non_ascii=$(grep -c "$(printf '[^\t\r -~]')" "$file" || true)
if [ "$system" = dos ] || [ "$edition" = zip ]; then
  if grep -n "$(printf '[^\t\r -~]')" "$file"; then fail "bytes that are not plain ASCII (the lines above)"; fi
elif ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
  fail "bytes that are not UTF-8"
elif [ "$system" = windows ] && [ "$non_ascii" -gt 0 ] && [ "$bom" != efbbbf ]; then
  fail "a Windows text that is not plain ASCII without the byte-order mark Notepad reads it by"
elif [ "$system" = linux ] && [ "$bom" = efbbbf ]; then
  fail "a byte-order mark in a Linux text"
fi
if [ "$language" != en ] && [ "$non_ascii" -eq 0 ]; then
  fail "plain ASCII: not a text in $language"
fi
lines=$(wc -l <"$file")
crs=$(grep -c $'\r$' "$file" || true)
last=$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')
if [ "$system" = linux ]; then
  grep -q $'\r' "$file" && fail "carriage returns in a Linux text"
  [ "${last: -2}" = 0a ] || fail "the text does not end in a line feed"
else
  [ "$crs" -eq "$lines" ] || fail "$crs of its $lines lines end in CR LF"
  [ "$last" = 0d0a ] || fail "the text does not end in CR LF"
fi
plain=$(tr -d '\r' <"$file" | sed '1s/^\xef\xbb\xbf//')
# The whole text as one line of words, for phrases a line break may cut;
# in Japanese and Chinese, which break lines between characters, without
# any space at all, and the phrases looked for likewise.
if [ "$language" = ja ] || [ "$language" = zh-Hans ]; then
  words=$(printf '%s\n' "$plain" | tr -d ' \n')
  squeeze() { tr -d ' ' <<<"$1"; }
else
  words=$(printf '%s\n' "$plain" | tr -s ' \n' '  ')
  squeeze() { printf '%s' "$1"; }
fi

# Nothing of the guide's Markdown or marks.
if grep -nE '`|\*\*|<!--|-->|@[A-Z_]+@|\]\(|^#|^ *\|' <<<"$plain"; then
  fail "Markdown or a mark of docs/players.md is left (the lines above)"
fi

# The title, then the sections in this order, each underlined as wide
# as it is, in the text's language.
case $language in
  en) title_windows='Tobrevin update for Windows' title_linux='Tobrevin update for Linux'
      download='Checking the download' data='Checking your data file' using='Using it'
      last_line='What the last line means' else_to_know='What else to know'
      back='Going back to release 21' leftover='A leftover tobrevin.tmp'
      backup='Make a backup copy of your data file'
      folder='This folder updates release 21 to release 26 with the conversion file beside it.' ;;
  de) title_windows='Tobrevin-Update für Windows' title_linux='Tobrevin-Update für Linux'
      download='Den Download prüfen' data='Deine Spieldatei prüfen' using="So geht's"
      last_line='Was die letzte Zeile bedeutet' else_to_know='Was man noch wissen sollte'
      back='Zurück zu Release 21' leftover='Eine übrig gebliebene tobrevin.tmp'
      backup='Mach vorher eine Sicherungskopie deiner Spieldatei'
      folder='Dieser Ordner bringt Release 21 mit der beiliegenden Konvertierungsdatei auf Release 26.' ;;
  fr) title_windows='Mise à jour de Tobrevin pour Windows' title_linux='Mise à jour de Tobrevin pour Linux'
      download='Vérifier le téléchargement' data='Vérifier votre fichier de données'
      using='Utilisation' last_line='Ce que veut dire la dernière ligne' else_to_know='Bon à savoir'
      back='Revenir à la version 21' leftover='Un tobrevin.tmp resté en place'
      backup='Faites d’abord une copie de sauvegarde de votre fichier de données'
      folder='Ce dossier fait passer la version 21 à la version 26 grâce au fichier de conversion qu’il contient.' ;;
  es) title_windows='Actualización de Tobrevin para Windows' title_linux='Actualización de Tobrevin para Linux'
      download='Comprobar la descarga' data='Comprobar tu archivo de datos' using='Cómo se usa'
      last_line='Qué significa la última línea' else_to_know='Conviene saber'
      back='Volver a la versión 21' leftover='Un tobrevin.tmp que se quedó'
      backup='haz una copia de seguridad de tu archivo de datos'
      folder='Esta carpeta actualiza la versión 21 a la versión 26 con el archivo de conversión que lleva dentro.' ;;
  pt-BR) title_windows='Atualização do Tobrevin para Windows' title_linux='Atualização do Tobrevin para Linux'
      download='Como conferir o download' data='Como conferir o seu arquivo de dados'
      using='Como usar' last_line='O que a última linha quer dizer' else_to_know='Bom saber'
      back='Como voltar para a versão 21' leftover='Um tobrevin.tmp que ficou para trás'
      backup='faça uma cópia de segurança do seu arquivo de dados'
      folder='Esta pasta atualiza a versão 21 para a versão 26 com o arquivo de conversão que vem junto.' ;;
  it) title_windows='Aggiornamento di Tobrevin per Windows' title_linux='Aggiornamento di Tobrevin per Linux'
      download='Controllare il download' data='Controllare il tuo file di dati' using='Come si usa'
      last_line="Che cosa vuol dire l'ultima riga" else_to_know='Buono a sapersi'
      back='Tornare alla versione 21' leftover='Un tobrevin.tmp rimasto'
      backup='fai una copia di sicurezza del tuo file di dati'
      folder='Questa cartella aggiorna la versione 21 alla versione 26 con il file di conversione che contiene.' ;;
  pl) title_windows='Aktualizacja Tobrevin dla Windows' title_linux='Aktualizacja Tobrevin dla Linuksa'
      download='Sprawdzanie pobranego pliku' data='Sprawdzanie twojego pliku danych'
      using='Jak tego używać' last_line='Co oznacza ostatni wiersz' else_to_know='Warto wiedzieć'
      back='Powrót do wersji 21' leftover='Pozostawiony tobrevin.tmp'
      backup='Najpierw zrób kopię zapasową swojego pliku danych'
      folder='Ten folder aktualizuje wersję 21 do wersji 26 za pomocą dołączonego pliku konwersji.' ;;
  ru) title_windows='Обновление Tobrevin для Windows' title_linux='Обновление Tobrevin для Linux'
      download='Проверка загрузки' data='Проверка вашего файла данных' using='Как пользоваться'
      last_line='Что значит последняя строка' else_to_know='Что ещё нужно знать'
      back='Возврат к версии 21' leftover='Оставшийся tobrevin.tmp'
      backup='Сначала сделайте резервную копию файла данных'
      folder='Эта папка обновляет версию 21 до версии 26 с помощью лежащего в ней файла преобразования.' ;;
  ja) title_windows='Tobrevin アップデート（Windows 版）' title_linux='Tobrevin アップデート（Linux 版）'
      download='ダウンロードの確認' data='データファイルの確認' using='使い方'
      last_line='最後の行の意味' else_to_know='そのほかの注意'
      back='リリース21に戻すには' leftover='残ったtobrevin.tmp'
      backup='まず、データファイルのバックアップを取ってください。'
      folder='このフォルダーは、同梱の変換ファイルを使ってリリース21をリリース26に更新します。' ;;
  zh-Hans) title_windows='Tobrevin 更新（Windows 版）' title_linux='Tobrevin 更新（Linux 版）'
      download='检查下载的文件' data='检查你的数据文件' using='使用方法'
      last_line='最后一行的含义' else_to_know='其他须知'
      back='回到版本 21' leftover='遗留的 tobrevin.tmp'
      backup='请先备份你的数据文件'
      folder='这个文件夹借助随附的转换文件，把版本 21 更新为版本 26。' ;;
esac
case $system in
  windows) title=$title_windows ;;
  dos) title='Tobrevin update for DOS' leftover='A leftover TOBREVIN.TMP' ;;
  linux) title=$title_linux ;;
esac
sections=("$download")
[ "$edition" = kit ] && sections+=("$data")
sections+=("$using" "$last_line" "$else_to_know" "$back" "$leftover")
[ "$text" = windows-zip ] && sections+=('The companion programs')
[ "$(sed -n 1p <<<"$plain")" = "$title" ] || fail "the title is not '$title'"
title_width=$(sed -n 1p <<<"$plain" | LC_ALL=C.UTF-8 wc -L)
[ "$(sed -n 2p <<<"$plain")" = "$(printf "%${title_width}s" '' | tr ' ' '=')" ] ||
  fail "the title is not underlined with = as wide as it is"
found=$(awk 'NR > 2 && previous != "" && /^-+$/ { print previous "\t" length($0) } { previous = $0 }' \
        <<<"$plain")
found_names=$(cut -f1 <<<"$found")
expected=$(printf '%s\n' "${sections[@]}")
[ "$found_names" = "$expected" ] ||
  fail "the sections are not, in order: ${sections[*]} (found: $(tr '\n' ';' <<<"$found_names"))"
while IFS=$'\t' read -r heading rule; do
  [ -n "$heading" ] || continue
  [ "$(printf '%s' "$heading" | LC_ALL=C.UTF-8 wc -L)" -eq "$rule" ] ||
    fail "the section '$heading' is not underlined as wide as it is"
done <<<"$found"

# Every line the update can end with, on a line of its own.
for line in 'Done!' 'Cannot open data file!' 'Cannot open tobrevin.cnv!' 'Cannot open tobrevin.tmp!' \
            'Error reading data file!' 'Error reading tobrevin.cnv!' 'Wrong version!' \
            'Error writing tobrevin.tmp!' 'Checksum error!' \
            'Cannot delete data file! (new data file is tobrevin.tmp)' \
            'Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)'; do
  grep -qxF "$line" <<<"$plain" || fail "the line '$line' has no entry of its own"
done

# What this player must be told, in its language.
needed=("$backup" 'Type the name of the data file (eg tobrevin.dat):')
[ "$edition" = kit ] && needed+=("$folder")
# How to check a download, and in a kit the data file, with that system's
# own command; on Windows, what an unknown publisher's warning means; in
# the Windows zip's text, the companions' --force rule and their exit
# codes, which end it.
case $text in
  windows-*) needed+=('C:\Games\Tobrevin> tobrevin' 'Press Enter to close this window.' '%ERRORLEVEL%'
                      '> certutil -hashfile tobrevin-' '-windows.zip SHA256' 'SmartScreen') ;;&
  windows-kit) needed+=('C:\Games\Tobrevin> certutil -hashfile tobrevin.dat SHA256') ;;&
  dos-*) needed+=("Copy TOBREVIN.COM and TOBREVIN.CNV into the game's folder" 'mount c'
                  'IF ERRORLEVEL 1' 'TOBREVIN < NAME.TXT > OUT.TXT'
                  'Check the zip on the computer that runs DOSBox') ;;&
  dos-kit) needed+=('check your data file on the computer that runs DOSBox') ;;&
  linux-kit) needed+=('$ ./tobrevin' '$ echo tobrevin.dat | ./tobrevin'
                      '$ sha256sum -c --ignore-missing SHA256SUMS' '$ sha256sum tobrevin.dat') ;;&
  *) ;;
esac
# The English texts' own sentences.
if [ "$language" = en ]; then
  case $text in
    windows-*) needed+=("Copy tobrevin.exe and tobrevin.cnv into the game's folder"
                        'and type tobrevin.' 'the publisher is unknown'
                        "The SHA-256 is how to know that the file is the publisher's") ;;&
    windows-zip) needed+=('C:\Games\Tobrevin> tobrevin-check tobrevin.dat'
                          'C:\Games\Tobrevin> tobrevin-mkcnv' 'C:\Games\Tobrevin> tobrevin-revert'
                          'never replace a file that is there unless given --force'
                          'Their exit code is 0 when OUTPUT was written and checked, 1 when the files do not fit, and 2 for a wrong command') ;;
    *) ;;
  esac
fi
# A kit's text gives the record: the two files' SHA-256, nowhere split.
if [ "$edition" = kit ]; then
  sums=$(grep -oE '(^|[^0-9a-f])[0-9a-f]{64}([^0-9a-f]|$)' <<<"$plain" | grep -oE '[0-9a-f]{64}' | wc -l)
  [ "$sums" -eq 2 ] || fail "it gives $sums SHA-256, not the record's two"
fi
for phrase in "${needed[@]}"; do
  [[ $words == *"$(squeeze "$phrase")"* ]] || fail "it does not say '$phrase'"
done

# Nothing of another system: words (whole, in any case) and strings. In
# another language, the names and commands that are the same in every
# language.
linux_words='FIFOs?|root|SIG[A-Z]+|signals?|nohup|bind mounts?|TMPDIR|Wine|wineserver|strace|setpriv|setfacl|cmake|ctest|manual pages?|man|Linux|umask|sticky|set-ID|access lists?|ACLs?|extended attributes?|capabilit(y|ies)|symbolic links?|hard links?|file systems?|sudo|apt|apt-get|chmod|terminal|tarball|POSIX|MinGW|CPack|Emscripten|SOURCE_DATE_EPOCH|reproducible'
[ "$language" = en ] ||
  linux_words='Linux|Wine|wineserver|strace|setpriv|setfacl|cmake|ctest|sudo|apt|apt-get|chmod|tarball|POSIX|MinGW|Emscripten|SOURCE_DATE_EPOCH'
linux_strings=('128 plus' '/dev/' '/tmp' 'O_TMPFILE' 'build/' './tobrevin' '.deb' '$ ' 'sha256sum')
case $system in
  windows)
    foreign_words="$linux_words|DOSBox|mount"
    foreign_strings=("${linux_strings[@]}" 'TOBREVIN.COM' 'TOBREVIN.CNV') ;;
  dos)
    foreign_words="$linux_words|Windows|double-click|Explorer|cmd|command prompt"
    foreign_strings=("${linux_strings[@]}" '%ERRORLEVEL%' 'tobrevin.exe') ;;
  linux)
    foreign_words='DOSBox|Windows|ERRORLEVEL|certutil'
    [ "$language" = en ] && foreign_words+='|double-click|drive'
    foreign_strings=('C:\' 'tobrevin.exe' 'TOBREVIN.COM' 'TOBREVIN.CNV' 'ERRORLEVEL' 'certutil') ;;
esac
if grep -niwE "$foreign_words" <<<"$plain"; then
  fail "it names what belongs to another system (the lines above)"
fi
for string in "${foreign_strings[@]}"; do
  if grep -nF -- "$string" <<<"$plain"; then fail "it holds '$string', which belongs to another system"; fi
done

# Nothing of how the bytes of a file are kept, which every system's
# program leaves as they are: no line-end or end-of-file bytes by number.
if grep -niE '\bbytes? (10|13|26)\b|\b10, 13 and 26\b' <<<"$plain"; then
  fail "it speaks of bytes by number (the lines above)"
fi

# No claim that another part of the text denies. A run leaves a refused
# tobrevin.tmp as it was, so no sentence may say that none is ever left.
if grep -qiE 'no tobrevin\.tmp (is|was) (ever )?left' <<<"$words"; then
  fail "it says no tobrevin.tmp is left, but a refused one stays"
fi
# On Windows a data file on another drive is updated (the rename copies),
# so the failed rename's entry must not blame another drive.
if [ "$system" = windows ]; then
  rename_entry=$(awk '/^Cannot rename tobrevin\.tmp!/ { on = 1; next } on && /^ / { print; next } { on = 0 }' \
                 <<<"$plain")
  if grep -qiE 'another drive|other drive' <<<"$rename_entry"; then
    fail "its entry for 'Cannot rename tobrevin.tmp!' blames another drive, where Windows copies"
  fi
fi

if [ $failures -gt 0 ]; then
  echo "$failures check(s) of $file failed"
  exit 1
fi
echo "$file: the $text text is whole and speaks its own system"
