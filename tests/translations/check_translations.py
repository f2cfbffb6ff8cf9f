#!/usr/bin/env python3
"""Fails when a text of the sources has no finished translation in a shipped language.

Each translations/zelk_LANG.ts is brought up to date with the sources in a temporary copy (as
tools/update-translations.sh would), so that a text added to the code without a translation
counts as missing even before anyone refreshed the file. A translation must be finished and
keep the source's place markers (%1, %2, ...), and a rich text (the help page) its markup: the
same tags, pictures and insertion points, nothing before its first tag. Else the window would
show a wrong text.
  check_translations.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def find_lupdate():
    for candidate in (shutil.which("lupdate"), "/usr/lib/qt6/bin/lupdate"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def markup(text):
    """The tags of a rich text as a sorted list (with their attributes: pictures keep their
    names), and whether anything but blanks stands before the first one."""
    tags = re.findall(r"<!--.*?-->|<[^>]*>", text, re.S)
    lead = text.split("<", 1)[0].strip() if tags else ""
    return sorted(re.sub(r"\s+", " ", tag) for tag in tags), bool(lead)


def problems_in(ts_path):
    found = []
    root = ET.parse(ts_path).getroot()
    for context in root.findall("context"):
        name = context.findtext("name")
        for message in context.findall("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            if kind in ("vanished", "obsolete"):
                continue
            text = translation.text if translation is not None else None
            where = f"{name}: {source[:70]!r}"
            if kind == "unfinished" or not text:
                found.append(f"untranslated  {where}")
                continue
            markers = sorted(set(re.findall(r"%\d", source)))
            if markers != sorted(set(re.findall(r"%\d", text))):
                found.append(f"markers {markers} not kept  {where}")
            source_tags, _ = markup(source)
            if source_tags:
                tags, lead = markup(text)
                if tags != source_tags:
                    found.append(f"markup not kept  {where}")
                elif lead and not markup(source)[1]:
                    found.append(f"text before the markup  {where}")
    return found


def main():
    source_dir = os.path.abspath(sys.argv[1])
    lupdate = find_lupdate()
    if not lupdate:
        print("lupdate not found: install qt6-l10n-tools", file=sys.stderr)
        return 1
    folder = os.path.join(source_dir, "translations")
    shipped = sorted(f for f in os.listdir(folder) if re.fullmatch(r"zelk_.+\.ts", f))
    if not shipped:
        print("no translations in " + folder, file=sys.stderr)
        return 1
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for name in shipped:
            copy = os.path.join(tmp, name)
            shutil.copyfile(os.path.join(folder, name), copy)
            subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete",
                            os.path.join(source_dir, "src"), "-ts", copy], check=True)
            problems = problems_in(copy)
            for problem in problems:
                print(f"{name}: {problem}")
            if problems:
                failed = True
                print(f"{name}: {len(problems)} texts to translate; "
                      "run tools/update-translations.sh, then translate them", file=sys.stderr)
            else:
                print(f"{name}: every text translated")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
