// The page's settings, kept in the browser's storage: the colours (the
// system's, light or dark), the editors' font size, whether long lines
// wrap, and the share of the width the source pane takes (see panes.js).
import { Compartment } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

const KEY = "brelt-playground-settings";
const SIZES = ["12", "14", "15", "16", "18", "20", "24"];
const defaults = { theme: "system", size: "15", wrap: false, split: 50 };

/// The bounds of the source pane's share of the width, in percent.
export const SPLIT = { min: 20, max: 80 };

/// The editors' part that the wrap setting turns on and off.
export const wrapping = new Compartment();

const $ = (id) => document.getElementById(id);

function read() {
  try {
    const saved = JSON.parse(localStorage.getItem(KEY));
    return {
      theme: ["system", "light", "dark"].includes(saved?.theme) ? saved.theme : defaults.theme,
      size: SIZES.includes(saved?.size) ? saved.size : defaults.size,
      wrap: saved?.wrap === true,
      split: Number.isInteger(saved?.split) && saved.split >= SPLIT.min && saved.split <= SPLIT.max ? saved.split : defaults.split,
    };
  } catch {
    return { ...defaults };
  }
}

let chosen = null;  // the settings in force, read once

/// The kept settings.
export const setting = (name) => (chosen ??= read())[name];

/// Keeps a setting for the next visit (for this one only when storage refuses).
export function keepsetting(name, value) {
  (chosen ??= read())[name] = value;
  store();
}

function store() {
  try {
    localStorage.setItem(KEY, JSON.stringify(chosen));
  } catch {
    // not kept: it holds for this visit
  }
}

/// Applies the kept settings to the page and the views, and keeps each
/// change made in the settings' controls.
export function settings(views) {
  chosen ??= read();
  for (const size of SIZES) $("fontsize").append(new Option(`${size} px`, size));
  const apply = () => {
    const root = document.documentElement;
    if (chosen.theme === "system") delete root.dataset.theme;
    else root.dataset.theme = chosen.theme;
    root.style.setProperty("--editor-size", `${chosen.size}px`);
    for (const view of views) view.dispatch({ effects: wrapping.reconfigure(chosen.wrap ? EditorView.lineWrapping : []) });
  };
  $("theme").value = chosen.theme;
  $("fontsize").value = chosen.size;
  $("wrap").checked = chosen.wrap;
  const changed = () => {
    chosen.theme = $("theme").value;
    chosen.size = $("fontsize").value;
    chosen.wrap = $("wrap").checked;
    apply();
    store();
  };
  for (const id of ["theme", "fontsize", "wrap"]) $(id).addEventListener("change", changed);
  apply();
}
