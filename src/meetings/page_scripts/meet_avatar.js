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

function main(avatarUri) {
  if (!claim("__kvaroVideoInjected")) {
    console.log("[Kvaro Video] Already injected");
    return "already_injected";
  }
  const getUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);

  async function microphoneTracks(audio) {
    try {
      return audio ? (await getUserMedia({ audio })).getAudioTracks().slice(0, 1) : [];
    } catch (error) {
      console.warn("[Kvaro Video] Going on without audio:", error);
      return [];
    }
  }

  navigator.mediaDevices.getUserMedia = async (constraints) => {
    if (!constraints?.video) return getUserMedia(constraints);
    // A failure is the page's to deal with. The real camera would show the user to the meeting, unasked.
    const video = filmImage(await loadImage(avatarUri));
    return new MediaStream([video, ...(await microphoneTracks(constraints.audio))]);
  };
  console.log("[Kvaro Video] ✅ getUserMedia hijacking installed");
  return "initialized";
}
