"""A folder as one dict, path -> what is there, for the Python suites: laid out
before a run, read back after it, and compared with what it held before."""
import os
import stat
from dataclasses import dataclass

DIR = object()  # a folder (its path in a snapshot ends in "/")


@dataclass(frozen=True)
class Link:
    """A symbolic link to target."""
    target: str


def layout(folder, files):
    """Makes every entry of files (path -> bytes, DIR or a Link) below folder."""
    for name, content in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content is DIR:
            os.makedirs(path, exist_ok=True)
        elif isinstance(content, Link):
            os.symlink(content.target, path)
        else:
            with open(path, "wb") as f:
                f.write(content)


def snapshot(folder, suffix=None, modes=False):
    """Everything below folder: relative path -> a file's bytes, DIR for a
    folder (the path with a "/" at its end) or a Link, which is not followed.
    With suffix only the files whose names end in it; with modes each entry
    is (permission bits, what is there)."""
    found = {}
    for top, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = Link(os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                relative, content = relative + "/", DIR
            else:
                with open(path, "rb") as f:
                    content = f.read()
            if suffix is not None and not (isinstance(content, bytes) and name.endswith(suffix)):
                continue
            found[relative] = (stat.S_IMODE(info.st_mode), content) if modes else content
    return found
