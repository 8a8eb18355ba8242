#!/usr/bin/env python3
"""Every picture below docs/ that README.md links (or a page below docs/ that it links) is in the tree and is
made by one of the renderers: it is among the names their --list prints (relative to docs/).

readme_pictures_test.py README.md RENDERER...   a renderer not built is given as missing:NAME; when a
picture has no renderer while one is missing, the test skips naming it (exit 77)."""
import os
import re
import subprocess
import sys

# Markdown links and images, [text](target) and ![text](target "title"), and HTML images.
LINK = re.compile(r'\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)|<img\s[^>]*src="([^"]+)"')
PICTURE = (".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp")


def linked_pictures(readme):
    """(page, picture) for each picture below docs/ linked from README.md and the docs pages it links,
    both relative to the tree's root."""
    root = os.path.dirname(readme)
    pending, seen, found = [readme], set(), []
    while pending:
        page = pending.pop()
        if page in seen:
            continue
        seen.add(page)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        page_name = os.path.relpath(page, root)
        for match in LINK.finditer(text):
            target = (match.group(1) or match.group(2)).split("#", 1)[0]
            if not target or re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) or target.startswith("/"):
                continue  # an address elsewhere, or an anchor of the page
            path = os.path.normpath(os.path.join(os.path.dirname(page), target))
            name = os.path.relpath(path, root).replace(os.sep, "/")
            if not name.startswith("docs/"):
                continue
            if name.lower().endswith(".md"):
                pending.append(path)
            elif name.lower().endswith(PICTURE):
                found.append((page_name, name))
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    readme = os.path.abspath(sys.argv[1])
    root = os.path.dirname(readme)
    made, missing, failures = {}, [], []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for renderer in sys.argv[2:]:
        if renderer.startswith("missing:"):
            missing.append(renderer.split(":", 1)[1])
            continue
        name = os.path.basename(renderer)
        run = subprocess.run([renderer, "--list"], capture_output=True, text=True, env=env, timeout=60)
        names = [line.strip() for line in run.stdout.splitlines() if line.strip()]
        if run.returncode != 0 or not names:
            failures.append(f"{name} --list: exit {run.returncode}, {len(names)} names ({run.stderr.strip()})")
            continue
        for picture in names:
            made.setdefault("docs/" + picture, name)

    pictures = linked_pictures(readme)
    if not pictures:
        failures.append("README.md links no picture below docs/ (the links were not read)")
    unmade = []
    for page, picture in pictures:
        if not os.path.isfile(os.path.join(root, picture)):
            failures.append(f"{page} links {picture}, which is not in the tree")
        if picture not in made:
            unmade.append(f"{page} links {picture}, which no renderer makes")
    if unmade and missing and not failures:
        print("SKIP: renderers not built: " + ", ".join(missing) + "\n" + "\n".join(unmade))
        return 77
    failures += unmade
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(f"{len(pictures)} linked pictures, each made by "
              + ", ".join(sorted({made[p] for _, p in pictures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
