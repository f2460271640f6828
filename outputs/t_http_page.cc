/*
 * Returns one fixed, self-contained HTML page. Its script shows /board.mjpeg full-window and feeds
 * a status panel from /events. It handles the "state", "sources", "layout" and "packet" events
 * that TBoardState sends; it has no listener for "trigger" and does not show field values. Adding
 * "nostatus" to the query string hides the panel.
 */
#include "outputs/t_http_page.h"

// The string has static storage, so the returned view stays valid for the whole run; Route copies
// it into each reply. The script redraws once a second and adds the time since each status arrived
// to its ageMs. Example: ageMs 1500 received 2.4 s ago shows "last packet 3 s ago". A "packet"
// event resets only the age of the source it names.
std::string_view THttpPage::Html() {
  // The panel shows the state the event stream sends on (re)connect at
  // once, so a page that reconnects is never blank until the next packet.
  static constexpr std::string_view kHtml = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Telvane board</title>
<style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
#board { position: fixed; inset: 0; width: 100%; height: 100%; object-fit: contain; }
#status { position: fixed; left: 8px; bottom: 8px; padding: 6px 10px; border-radius: 4px;
  background: rgba(0, 0, 0, 0.7); color: #ddd; font: 13px/1.4 sans-serif; max-width: 90%; }
#status.hidden { display: none; }
#status .bad { color: #f77; }
</style>
</head>
<body>
<img id="board" src="/board.mjpeg" alt="">
<div id="status"><div id="link">connecting</div><div id="layout"></div><div id="sources"></div></div>
<script>
"use strict";
const params = new URLSearchParams(location.search);
if (params.has("nostatus")) document.getElementById("status").className = "hidden";
const board = document.getElementById("board");
// A stream that breaks (the program restarted) comes back by itself.
board.onerror = () => setTimeout(() => { board.src = "/board.mjpeg?" + Date.now(); }, 1000);
let sources = [];
function show() {
  const list = document.getElementById("sources");
  list.textContent = "";
  for (const source of sources) {
    const line = document.createElement("div");
    let text = source.name + ": " + source.status;
    if (source.ageMs >= 0) text += ", last packet " + Math.floor((source.ageMs + Date.now() - source.at) / 1000) + " s ago";
    else if (source.running) text += ", no packet yet";
    if (source.stale) { text += ", stale"; line.className = "bad"; }
    line.textContent = text;
    list.appendChild(line);
  }
}
function setSources(list) {
  const now = Date.now();
  for (const source of list) source.at = now;
  sources = list;
  show();
}
function setLayout(name) { document.getElementById("layout").textContent = "Layout: " + (name || "none"); }
const events = new EventSource("/events");
events.onopen = () => { document.getElementById("link").textContent = "live"; };
events.onerror = () => { document.getElementById("link").textContent = "reconnecting"; };
events.addEventListener("state", (e) => { const s = JSON.parse(e.data); setLayout(s.layout); setSources(s.sources); });
events.addEventListener("sources", (e) => setSources(JSON.parse(e.data).sources));
events.addEventListener("layout", (e) => setLayout(JSON.parse(e.data).layout));
events.addEventListener("packet", (e) => {
  const p = JSON.parse(e.data);
  for (const source of sources) if (source.name === p.source) { source.ageMs = 0; source.at = Date.now(); }
  show();
});
setInterval(show, 1000);
</script>
</body>
</html>
)HTML";
  // Route serves this for GET and HEAD of "/".
  return kHtml;
}
