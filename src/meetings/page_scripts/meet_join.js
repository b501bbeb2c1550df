const log = (...values) => console.log("[Kvaro Bot]", ...values);

const clickControl = (matches) => click(queryAll(CONTROLS).find(matches));

function isShown(element) {
  return (element.offsetParent !== null || element.style.display === "inline") && hasArea(element);
}

function hasArea(element) {
  const { width, height } = element.getBoundingClientRect();
  return width > 0 && height > 0;
}

function continueWithout() {
  clickControl((control) => {
    const text = norm(control.textContent);
    return hasAny(text, "continue without", "继续而不", "なしで続行", "없이 계속") || hasAll(text, "不使用", "继续");
  });
}

function fillName(name) {
  const inputs = queryAll("input").filter(({ type }) => type === "text" || type === "search");
  const asksForName = (input) =>
    norm(attribute(input, "autocomplete")) === "name" ||
    hasAny(
      norm(attributes(input, "placeholder", "aria-label")),
      "name",
      "姓名",
      "名字",
      "名前",
      "이름",
      "nombre",
      "votre nom",
    );
  const firstVisible = inputs.find((input) => input.offsetParent && getComputedStyle(input).visibility !== "hidden");
  const field = inputs.find(asksForName) ?? (firstVisible?.value === "" ? firstVisible : undefined);
  if (!name || !field) return;
  assignValue(field, name);
  announce(field, "input", "change");
}

const CAMERA_WORDS = [
  {
    thing: ["camera", "video"],
    on: ["use", "turn on", "start", "enable"],
    off: ["turn off", "stop", "disable", "don't", "without"],
  },
  {
    thing: ["摄像头", "摄像机", "视频"],
    on: ["使用", "开启", "打开", "启用"],
    off: ["不使用", "关闭", "停止", "无需"],
  },
  {
    thing: ["カメラ", "ビデオ"],
    on: ["使用", "オンにする", "開始", "有効"],
    off: ["オフにする", "停止", "使用しない"],
  },
  { thing: ["카메라", "비디오"], on: ["사용", "켜기", "시작"], off: ["끄기", "중지", "사용 안"] },
];

const labelsOf = (control) => norm(attributes(control, "aria-label", "title", "data-tooltip"));

function turnCameraOn() {
  return clickControl((control) => {
    const hint = `${labelsOf(control)} ${norm(control.textContent).slice(0, 100)}`;
    const fits = ({ thing, on, off }) => hasAny(hint, ...thing) && hasAny(hint, ...on) && !hasAny(hint, ...off);
    return CAMERA_WORDS.some(fits) && isShown(control);
  });
}

/** Never the choice that turns the microphone on as well. The button beside that one opens the other choices. */
function chooseCameraAlone() {
  const camera = queryAll('usermedia[type="camera"]').find(isShown);
  click(camera ?? queryAll("usermedia:not([type]) + span button").find(hasArea));
}

function askToJoin() {
  return clickControl((control) => {
    const text = norm(control.textContent);
    const joins =
      text === "加入" ||
      hasAny(text, "ask to join", "join now", "请求加入", "申请加入", "立即加入", "参加をリクエスト", "今すぐ参加") ||
      hasAny(text, "참여 요청", "지금 참여", "pedir unirse", "unirse ahora", "teilnahme anfragen", "jetzt beitreten") ||
      hasAll(text, "demander", "rejoindre");
    return joins && isEnabled(control);
  });
}

function mute() {
  return clickControl((control) => {
    const hint = labelsOf(control);
    const inEnglish = hint.includes("mic") && hasAny(hint, "turn off", "mute") && !hasAny(hint, "turn on", "unmute");
    const inChinese = hasAny(hint, "麦克风", "话筒") && hasAny(hint, "关闭", "静音");
    return (inEnglish || inChinese) && !hasAny(hint, "开启", "打开");
  });
}

/** Each `yield` waits for the next tick. */
function* cameraSteps() {
  for (let tick = 0; tick < 21; tick++) {
    const clicked = turnCameraOn();
    if (clicked) log("✅ Camera button clicked (level 1)");
    yield;
    if (clicked) break;
  }
  for (let tick = 0; tick < 5; tick++) yield chooseCameraAlone();
  log("Waiting for video stream initialization (2 seconds)...");
  for (let tick = 0; tick < 4; tick++) yield;
  log("✅ Custom avatar video stream should be ready");
}

function* joinSteps() {
  // Without the avatar, the camera would be the user's real one.
  if (window.__kvaroVideoInjected) yield* cameraSteps();

  // The button is clicked for as long as it shows.
  while (!askToJoin()) yield;
  log("Join button clicked, will attempt to mute microphone");
  setTimeout(muteSoon, 2000);
  while (true) {
    yield;
    askToJoin();
  }
}

function muteSoon() {
  repeat({ everyMs: 400, turns: 20 }, () => {
    const muted = mute();
    if (muted) log("✅ Microphone muted successfully to prevent echo");
    return muted;
  });
}

function main(botName) {
  log("🚀 Automation script loaded and starting...");
  if (!claim("__kvaroMeetBotDom")) {
    log("⚠️ Already injected, skipping");
    return "skip";
  }
  log("Initializing bot with name:", botName);
  const steps = joinSteps();
  repeat(JOIN_LOOP, () => {
    continueWithout();
    fillName(botName);
    steps.next();
  });
  return "ok";
}
