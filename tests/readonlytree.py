"""What the build tests share: a failure to report, a source folder made
read-only, a touch that the file system's clock sees, a scratch folder
cleaned up afterwards, and the brelt under test first on PATH (a folder's
snapshot is in snapshot.py)."""
import contextlib
import os
import shutil
import stat
import tempfile
import time


class Failed(Exception):
    pass


def setwritable(folder, writable):
    """Gives or takes the write permission of folder and everything in it."""
    for top, dirs, names in os.walk(folder):
        for name in dirs + names + [""]:
            path = os.path.join(top, name)
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            os.chmod(path, mode | stat.S_IWUSR if writable else mode & ~0o222)


def touch(path, newer):
    """Gives path a modification time after every time in newer, without
    reaching into the future (a source newer than its fresh output would be
    rebuilt once more). The file system's clock runs in coarse steps behind
    the system's, so the time is set again until it has moved on."""
    deadline = time.monotonic() + 10
    while True:
        os.utime(path)
        if os.stat(path).st_mtime_ns > max(newer):
            return
        if time.monotonic() > deadline:
            raise Failed(f"could not make {path} newer than the outputs")
        time.sleep(0.005)


@contextlib.contextmanager
def scratch(prefix):
    """A fresh folder, removed afterwards, also when its src/ was left read-only."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        if os.path.isdir(os.path.join(work, "src")):
            setwritable(os.path.join(work, "src"), True)
        shutil.rmtree(work, ignore_errors=True)


def checkinscratch(prefix, check, passed):
    """Runs check(work) in a scratch folder: 0 with passed printed, or 1 with
    the Failed it raised."""
    with scratch(prefix) as work:
        try:
            check(work)
        except Failed as failure:
            print(f"FAIL: {failure}")
            return 1
    print(passed)
    return 0


def breltfirst(work, brelt):
    """The environment with work/bin, a folder holding only a link to brelt,
    first on PATH: the commands under test run that brelt as plain "brelt"."""
    bin_ = os.path.join(work, "bin")
    os.mkdir(bin_)
    os.symlink(brelt, os.path.join(bin_, "brelt"))
    return dict(os.environ, PATH=bin_ + os.pathsep + os.environ.get("PATH", ""))
