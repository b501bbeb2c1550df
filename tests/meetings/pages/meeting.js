// What the look-alike pages share. The test plays the host, through the server.

/** Tells the test what happened here. */
function report(fact, details = {}) {
  return fetch(`/report/${fact}`, { method: "POST", body: JSON.stringify({ link: location.href, ...details }) });
}

/** What a request for tracks gave: their kinds, labels and states, or the error's name. Stops them. */
async function tracksOf(request) {
  try {
    const tracks = (await request).getTracks();
    const described = tracks.map(({ kind, label, readyState }) => ({ kind, label, readyState }));
    for (const track of tracks) track.stop();
    return { tracks: described };
  } catch (error) {
    return { error: error.name };
  }
}

/**
 * Reports the tracks that a request for devices gave, next to the labels of the devices that the browser has and to
 * what a request for the screen gives.
 */
async function reportMedia(fact, request, mediaDevices = navigator.mediaDevices) {
  const devices = (await mediaDevices.enumerateDevices()).map((device) => device.label);
  const screen = await tracksOf(mediaDevices.getDisplayMedia({ video: true, audio: true }));
  report(fact, { devices, screen, ...(await tracksOf(request)) });
}

/** Puts the template with this id on the screen. */
function show(id) {
  document.querySelector("main").replaceChildren(document.getElementById(id).content.cloneNode(true));
  if (id === "call") reportMedia("media-in-call", navigator.mediaDevices.getUserMedia({ video: true, audio: true }));
}

let hasLeft = false;

function leave() {
  hasLeft = true;
  show("over");
  report("left");
}

/** Waits in the lobby, and from then on shows whatever the host decides. */
async function askToJoin(details) {
  let shown = "lobby";
  show(shown);
  await report("asked", details);
  for (;;) {
    const decision = await (await fetch("/decision")).text();
    if (hasLeft) return;
    if (decision !== shown) show((shown = decision));
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

addEventListener("load", () => report("opened"));
reportMedia("media-at-load", mediaAtLoad);
