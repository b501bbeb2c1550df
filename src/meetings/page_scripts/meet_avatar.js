const WIDTH = 1280;
const HEIGHT = 720;

function loadImage(source) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("Failed to load avatar image"));
    image.src = source;
    setTimeout(() => reject(new Error("Image load timeout")), 5000);
  });
}

function filmImage(image) {
  const canvas = Object.assign(document.createElement("canvas"), { width: WIDTH, height: HEIGHT });
  const context = canvas.getContext("2d");
  context.imageSmoothingQuality = "high";
  const scale = Math.min(WIDTH / image.width, HEIGHT / image.height);
  const [width, height] = [image.width * scale, image.height * scale];

  function draw() {
    context.fillStyle = "#000000";
    context.fillRect(0, 0, WIDTH, HEIGHT);
    context.drawImage(image, (WIDTH - width) / 2, (HEIGHT - height) / 2, width, height);
  }

  draw();
  const [track] = canvas.captureStream(30).getVideoTracks();
  if (!track) throw new Error("No video tracks in canvas stream");
  // A canvas gives a frame only when it is drawn on.
  repeat({ everyMs: 200, turns: Infinity }, () => track.readyState === "ended" || draw());
  return track;
}

/** One silent source per document; each request gets a track of its own, which the page may stop. */
function silence() {
  let track;
  return () => {
    track ??= new AudioContext().createMediaStreamDestination().stream.getAudioTracks()[0];
    return track.clone();
  };
}

function main(avatarUri) {
  if (!claim("__kvaroVideoInjected")) {
    console.log("[Kvaro Video] Already injected");
    return "already_injected";
  }
  const silentTrack = silence();

  // The bot hands over none of the computer's devices: should muting fail, the meeting still hears no one.
  async function getUserMedia(constraints) {
    const tracks = [];
    // A failure is the page's to deal with.
    if (constraints?.video) tracks.push(filmImage(await loadImage(avatarUri)));
    if (constraints?.audio) tracks.push(silentTrack());
    if (tracks.length === 0) throw new TypeError("getUserMedia: no kind of media was asked for");
    return new MediaStream(tracks);
  }

  // As the browser's own answer would be, so that a page takes them for devices.
  const ownDevices = [
    { kind: "videoinput", deviceId: "kvaro-camera", label: "Kvaro Notetaker camera" },
    { kind: "audioinput", deviceId: "kvaro-microphone", label: "Kvaro Notetaker microphone" },
  ];
  function describe({ kind, deviceId, label }) {
    const device = Object.create(InputDeviceInfo.prototype);
    const own = { deviceId, kind, label, groupId: "kvaro-notetaker" };
    for (const [name, value] of Object.entries(own)) Object.defineProperty(device, name, { value, enumerable: true });
    Object.defineProperty(device, "toJSON", { value: () => ({ ...own }) });
    Object.defineProperty(device, "getCapabilities", { value: () => ({ deviceId, groupId: own.groupId }) });
    return device;
  }

  // Patched on the prototype too, so that a page that holds on to it gets no device either. The screen is refused as
  // a user who closes the picker refuses it, and the names of the computer's devices stay unknown.
  Object.defineProperty(MediaDevices.prototype, "getUserMedia", { value: getUserMedia });
  Object.defineProperty(MediaDevices.prototype, "getDisplayMedia", {
    value: async () => {
      throw new DOMException("Permission denied", "NotAllowedError");
    },
  });
  Object.defineProperty(MediaDevices.prototype, "enumerateDevices", {
    value: async () => ownDevices.map(describe),
  });
  for (const name of ["getUserMedia", "webkitGetUserMedia"]) {
    if (!(name in Navigator.prototype)) continue;
    Object.defineProperty(Navigator.prototype, name, {
      value: (constraints, succeed, fail) => getUserMedia(constraints).then(succeed, fail),
    });
  }
  console.log("[Kvaro Video] ✅ getUserMedia hijacking installed");
  return "initialized";
}
