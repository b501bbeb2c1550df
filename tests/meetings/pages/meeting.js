// What the look-alike pages share. The test plays the host, through the server.

/** Tells the test what happened here. */
function report(fact, details = {}) {
  return fetch(`/report/${fact}`, { method: "POST", body: JSON.stringify({ link: location.href, ...details }) });
}

/** Puts the template with this id on the screen. */
function show(id) {
  document.querySelector("main").replaceChildren(document.getElementById(id).content.cloneNode(true));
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
