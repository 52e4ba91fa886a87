// The splitter between the source and the script: dragged with a pointer,
// or moved from the keyboard (it is a focusable separator: the arrow keys
// move it a step, Home and End to either bound, Enter or a double click
// back to the middle). Its place, the source pane's share of the width, is
// kept with the settings. Where the panes stack (a narrow screen) it is
// hidden, and the panes take the whole width each.
import { keepsetting, setting, SPLIT } from "./settings.js";

const STEP = 5;  // percent, for an arrow key

/// Makes splitter move the line between the panes of the grid main.
export function splitter(element, main) {
  let share = setting("split");
  const show = () => {
    main.style.setProperty("--source-share", `${share}fr`);
    main.style.setProperty("--script-share", `${100 - share}fr`);
    element.setAttribute("aria-valuenow", String(share));
    element.setAttribute("aria-valuetext", `source ${share} %, script ${100 - share} %`);
  };
  const move = (to, keep = true) => {
    share = Math.min(SPLIT.max, Math.max(SPLIT.min, Math.round(to)));
    show();
    if (keep) keepsetting("split", share);
  };
  element.setAttribute("aria-valuemin", String(SPLIT.min));
  element.setAttribute("aria-valuemax", String(SPLIT.max));

  // The share the pointer's place gives: where it stands between the left
  // edge of the source pane and the right edge of the script pane.
  const at = (event) => {
    const source = document.getElementById("sourcepane").getBoundingClientRect();
    const script = document.getElementById("result").getBoundingClientRect();
    const half = element.getBoundingClientRect().width / 2;
    const span = script.right - source.left - 2 * half;
    return span > 0 ? ((event.clientX - half - source.left) / span) * 100 : share;
  };
  element.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    element.setPointerCapture(event.pointerId);
    element.classList.add("dragging");
  });
  element.addEventListener("pointermove", (event) => {
    if (element.hasPointerCapture(event.pointerId)) move(at(event), false);
  });
  const release = (event) => {
    if (!element.hasPointerCapture(event.pointerId)) return;
    element.releasePointerCapture(event.pointerId);
    element.classList.remove("dragging");
    move(share);
  };
  element.addEventListener("pointerup", release);
  element.addEventListener("pointercancel", release);
  element.addEventListener("dblclick", () => move(50));

  const keys = {
    ArrowLeft: () => share - STEP, ArrowUp: () => share - STEP,
    ArrowRight: () => share + STEP, ArrowDown: () => share + STEP,
    Home: () => SPLIT.min, End: () => SPLIT.max, Enter: () => 50,
  };
  element.addEventListener("keydown", (event) => {
    const to = keys[event.key];
    if (!to || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    move(to());
  });
  show();
}
