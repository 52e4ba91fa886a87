// The notices above the panes: a damaged link, a source too large for the
// address or for storage. Each has an id; setting it again replaces its
// text, null removes it.

const $ = (id) => document.getElementById(id);

/// Shows (text) or removes (null) the notice of this id.
export function notice(id, text) {
  const box = $("notices");
  let item = box.querySelector(`[data-notice="${id}"]`);
  if (text === null) {
    item?.remove();
  } else {
    if (!item) {
      item = document.createElement("p");
      item.dataset.notice = id;
      box.append(item);
    }
    if (item.textContent !== text) item.textContent = text;
  }
  box.hidden = box.childElementCount === 0;
}
