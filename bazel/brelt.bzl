"""brelt_scripts: the target scripts of C sources, one brelt action each.

    load("@brelt//:brelt.bzl", "brelt_scripts")
    brelt_scripts(name = "scripts", srcs = glob(["**/*.c"]))

Each source becomes a script in the package's output folder, at the path the
source has below its own package, named by brelt's rule: everything from the
first ".c" of the file name on becomes ".qsc" (lib/util.c gives lib/util.qsc).
Every script is its own action, whose inputs are its source and brelt and
nothing else, so Bazel runs them in parallel, in its sandbox, and caches each
one on its own (disk cache, remote cache, remote execution). brelt prints its
messages as GNU lines (FILE:LINE: error: ...), so a failed action names its
source.
"""

def _script_path(src):
    """The source's path below its package, with brelt's output name."""
    relative = src.short_path
    if relative.startswith("../"):
        relative = relative.split("/", 2)[2]  # a file of another repository: ../repo/path
    if src.owner.package:
        relative = relative[len(src.owner.package) + 1:]
    folder, _, name = relative.rpartition("/")
    dot = name.find(".c")
    if dot >= 0:
        name = name[:dot]
    return (folder + "/" if folder else "") + name + ".qsc"

def _brelt_scripts_impl(ctx):
    scripts = {}
    for src in ctx.files.srcs:
        path = _script_path(src)
        if path in scripts:
            fail("two sources give %s" % path, "srcs")
        script = ctx.actions.declare_file(path)
        ctx.actions.run(
            executable = ctx.executable._brelt,
            arguments = ["--diagnostics-format=gnu", "-o", script.path, src.path],
            inputs = [src],
            outputs = [script],
            mnemonic = "Brelt",
            progress_message = "brelt %s" % src.short_path,
        )
        scripts[path] = script
    return [DefaultInfo(files = depset(scripts.values()))]

brelt_scripts = rule(
    implementation = _brelt_scripts_impl,
    doc = "Translates every source of srcs into a target script.",
    attrs = {
        "srcs": attr.label_list(
            allow_files = True,
            mandatory = True,
            doc = "The C sources (files or rules that make them).",
        ),
        "_brelt": attr.label(
            default = Label("//:brelt"),
            executable = True,
            allow_single_file = True,
            cfg = "exec",
        ),
    },
)
