// Keeping the source: the address always carries it as it is now (in the
// fragment, which the browser never sends anywhere), so that a reload, a
// bookmark or a copied address never brings back an older one, and the
// browser's storage keeps it for the next visit. A source too large for
// one is kept by the other; one too large for both is said to be lost on a
// reload, then and on the next visit, and no older source comes back in
// its place. The share box, once open, follows the edits.
import { notice } from "./notices.js";
import { pack, readfragment, unpack, URL_LIMIT } from "./share.js";

const STORAGE_KEY = "brelt-playground-source";

const $ = (id) => document.getElementById(id);
const count = (n) => n.toLocaleString("en");
const linkfor = (fragment) => `${location.href.split("#")[0]}#${fragment}`;
// The fragment of a source: its name, then the packed source, which is
// base64url and so stands in a query as it is (a long one is slow to
// have URLSearchParams escape).
const fieldsfor = (name, z) => `${new URLSearchParams({ name })}&z=${z}`;
const toolong = (url) =>
  `This source is too large for a link: ${count(url.length)} characters compressed, ` +
  `and browsers open at most ${count(URL_LIMIT)}.`;

/// The keeper of the source. sourcebytes() gives the source's bytes,
/// isexample() whether it is an example as it came (which needs no keeping).
export function keeper({ sourcebytes, isexample }) {
  let packed = null;  // the source as pack() gives it, by the worker or by keepnow()
  let asking = 0;     // numbers the packings, so that only the newest lands

  function share(url, fits) {
    if ($("sharebox").hidden) return;
    const field = $("sharelink");
    field.value = fits ? url : "";
    if (!fits) $("sharenote").textContent = toolong(url);
    else $("sharenote").textContent = "The link above follows your edits: copy it again to share this source.";
  }

  function store(name) {
    // An example as it came needs no keeping: the next visit starts with the demo.
    if (isexample()) {
      localStorage.removeItem(STORAGE_KEY);
      return null;
    }
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify({ name, z: packed }));
      return null;
    } catch (error) {
      // No older source may come back in its place: what is kept says that
      // this one could not be.
      try {
        localStorage.removeItem(STORAGE_KEY);
        localStorage.setItem(STORAGE_KEY, JSON.stringify({ name, lost: true }));
      } catch {
        // the storage is not there at all
      }
      return error.name;
    }
  }

  /// Keeps a packed source (pack() of the source on screen) under its name.
  function keep(made) {
    ++asking;
    packed = made;
    const name = $("filename").value;
    const url = linkfor(fieldsfor(name, packed));
    const fits = url.length <= URL_LIMIT;
    history.replaceState(null, "", fits ? url : location.href.split("#")[0]);
    const failed = store(name);
    // One notice says where the source is kept, or that it is not.
    if (failed === null) notice("kept", fits ? null : `${toolong(url)} It is kept in this browser's storage instead.`);
    else if (fits) notice("kept", `This source could not be kept in this browser's storage (${failed}); the address holds it, so a reload keeps it.`);
    else notice("kept", `${toolong(url)} It could not be kept in this browser's storage either (${failed}): a reload will not bring it back, so keep a copy of it yourself.`);
    share(url, fits);
  }

  /// Packs and keeps the source on screen.
  async function keepnow() {
    const asked = ++asking;
    const made = await pack(sourcebytes());
    if (asked === asking) keep(made);
  }

  return {
    keep,
    keepnow,
    /// The source changed: what was packed is not it.
    edited() {
      packed = null;
      ++asking;
    },
    /// The packed source, if it is the source on screen.
    get packed() {
      return packed;
    },
    /// The next visit starts with the demo.
    forget() {
      localStorage.removeItem(STORAGE_KEY);
    },
    /// The source a fresh page starts with: the link's ({name, bytes}), else
    /// the one kept from the last visit, else null (the demo). A damaged link
    /// is said to be damaged; a source that could not be kept, said to be lost.
    async start() {
      const shared = await readfragment(location.hash);
      if (shared?.damaged) {
        notice("link", `This link is damaged and its source cannot be read (${shared.damaged}). ` +
          "Check that it was copied whole.");
      } else if (shared) {
        notice("link", null);
        return shared;
      }
      try {
        const saved = JSON.parse(localStorage.getItem(STORAGE_KEY));
        if (saved?.lost) {
          notice("link", `Your last source (${String(saved.name)}) was too large to be kept in this browser, ` +
            "so the page starts with the demo.");
        } else if (saved && typeof saved.z === "string") {
          return { name: String(saved.name ?? "prog.c"), bytes: await unpack(saved.z) };
        }
      } catch {
        // nothing usable stored
      }
      return null;
    },
    /// Opens the share box with the link of the source on screen, copied
    /// when the browser lets the page.
    async share() {
      $("sharenote").textContent = "";
      const z = packed ?? (await pack(sourcebytes()));
      const url = linkfor(fieldsfor($("filename").value, z));
      $("sharebox").hidden = false;
      const field = $("sharelink");
      if (url.length > URL_LIMIT) {
        field.value = "";
        $("sharenote").textContent = toolong(url);
        return;
      }
      history.replaceState(null, "", url);
      field.value = url;
      field.focus();
      field.select();
      let note = `Copy the link above (the source is in it, ${count(url.length)} characters).`;
      try {
        await navigator.clipboard.writeText(url);
        note = "Link copied.";
      } catch {
        // no clipboard here (permissions): the selected field does
      }
      $("sharenote").textContent = note;
    },
  };
}
