const CLICKABLES = `${CONTROLS}, a[href]`;
const RADIOS = '[role="radio"], input[type="radio"]';
const NAME_FIELDS = [
  'input[data-tid="prejoin-display-name-input"]',
  'input[data-tid="preJoin-display-name-input"]',
  'input[placeholder="Type your name"]',
  "#prejoin-display-name-input",
];

const firstEnabled = (...selectors) => selectors.map(deepQuery).find((found) => found && isEnabled(found));
const isOn = (element) => element.checked === true || attribute(element, "aria-checked") === "true";
const wordsOf = (element, ...names) => norm(`${textOf(element)} ${attributes(element, ...names)}`);
const clickFirst = (matches) => click(deepQueryAll(CLICKABLES).filter(isEnabled).find(matches));

function continueInBrowser() {
  const phrases = [
    "continue on this browser",
    "continue in this browser",
    "浏览器上继续",
    "浏览器中继续",
    "ブラウザーで続行",
    "브라우저에서 계속",
    "continuar en este navegador",
    "continuer dans ce navigateur",
    "in diesem browser fortfahren",
  ];
  clickFirst((element) => hasAny(wordsOf(element, "aria-label", "title"), ...phrases));
}

/** "Continue without" also begins the offer to go on without the desktop application. */
function continueWithoutDevices() {
  const certain = [
    "continue without audio or video",
    "不使用音频或视频继续",
    "オーディオまたはビデオなしで続行",
    "오디오 또는 비디오 없이 계속",
    "continuar sin audio ni vídeo",
    "continuer sans audio ni vidéo",
    "ohne audio oder video fortfahren",
  ];
  const application = [
    "teams app",
    "teams 应用",
    "应用程序",
    "teams アプリ",
    "teams 앱",
    "aplicación de teams",
    "application teams",
    "teams-app",
  ];
  clickFirst((element) => {
    const words = wordsOf(element, "aria-label");
    const goesWithout =
      hasAny(words, "continue without", "继续而不", "なしで続行", "없이 계속", "continuar sin", "continuer sans") ||
      hasAll(words, "不使用", "继续") ||
      hasAll(words, "ohne", "fortfahren");
    return hasAny(words, ...certain) || (goesWithout && !hasAny(words, ...application));
  });
}

// The name

const isEditable = (element) => attribute(element, "contenteditable") === "true";
const takesText = (element) => ["", "text", "search", "email"].includes(norm(element.type));
const inputs = () =>
  rootsUnder(document).flatMap((root) => [
    ...queryAll("input, textarea", root),
    ...queryAll('[contenteditable="true"]', root),
  ]);

function asksForName(element) {
  const label = norm(attribute(element, "aria-label"));
  const namesAName = (words) => hasAny(words, "姓名", "名字", "名前", "이름");
  if (isEditable(element)) {
    const placeholder = norm(attribute(element, "data-placeholder") || attribute(element, "aria-placeholder"));
    const words = `${placeholder} ${label}`;
    if (words.includes("name") || namesAName(words) || label.includes("type your") || placeholder.includes("输入"))
      return true;
  }
  const placeholder = norm(attribute(element, "placeholder"));
  const words = `${placeholder} ${label}`;
  const mayBeAName =
    hasAny(words, "name", "nom") || label.includes("guest") || norm(attribute(element, "name")).includes("name");
  return (
    takesText(element) &&
    (namesAName(words) ||
      hasAny(words, "type your name", "nombre", "ihr name", "ihren namen") ||
      hasAny(placeholder, "输入您的", "输入你的") ||
      (mayBeAName && !words.includes("username")))
  );
}

function findNameField() {
  const all = inputs();
  const editables = all.filter((element) => isEditable(element) && element.offsetParent);
  return firstEnabled(...NAME_FIELDS) ?? all.find(asksForName) ?? (editables.length === 1 ? editables[0] : undefined);
}

function fillName(name) {
  const field = name && findNameField();
  if (!field) return;
  field.focus();
  if (isEditable(field)) {
    field.textContent = name;
    field.dispatchEvent(new InputEvent("input", { bubbles: true, data: name }));
    announce(field, "change");
  } else if (field.localName === "input") {
    // The page's framework ignores an input event unless the value differs from the one it last saw.
    field._valueTracker?.setValue("");
    assignValue(field, name);
    field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste", data: name }));
    announce(field, "change", "blur");
  }
}

function isNameFilled() {
  const filled = (element) => collapse(isEditable(element) ? element.textContent : element.value) !== "";
  const fields = [
    ...NAME_FIELDS.map(deepQuery),
    ...inputs().filter((element) => isEditable(element) || takesText(element)),
  ];
  return (window.__kvaroTeamsNameFilled ||= fields.filter(Boolean).some(filled));
}

// Camera and audio

function turnCameraOff() {
  const toggle = firstEnabled('input[data-tid="toggle-video"]', "#switch-rc");
  // The `checked` attribute only says how it began: going by that would turn the camera on again at the next tick.
  if (toggle)
    return toggle.checked && click(toggle.closest(".fui-Switch")?.querySelector(".fui-Switch__indicator") ?? toggle);

  const cameraSwitch = deepQueryAll('[role="switch"]').find((element) => {
    const words = norm(attributes(element, "aria-label", "title"));
    const inEnglish = hasAny(words, "camera", "video");
    const abroad = hasAny(words, "摄像头", "摄像机", "视频", "相机", "カメラ", "ビデオ", "카메라", "비디오");
    return (
      isEnabled(element) && (inEnglish || (abroad && !words.includes("microphone"))) && !words.includes("background")
    );
  });
  if (cameraSwitch) return isOn(cameraSwitch) && click(cameraSwitch);

  const phrases = [
    "turn camera off",
    "turn off camera",
    "stop video",
    "关闭摄像头",
    "关闭摄像机",
    "关闭视频",
    "停止视频",
    "カメラをオフにする",
    "カメラを停止",
    "ビデオを停止",
    "ビデオをオフ",
    "카메라 끄기",
    "비디오 중지",
    "카메라 해제",
  ];
  return clickFirst((element) =>
    hasAny(norm(`${attributes(element, "aria-label", "title")} ${textOf(element).slice(0, 100)}`), ...phrases),
  );
}

/** The control that goes with the title of an audio option. */
function optionTitled(title) {
  const radio = title.closest('[role="radio"]');
  if (radio) return radio;
  for (let around = title, steps = 0; around && steps < 10; around = around.parentElement, steps++) {
    const inside = queryAll(RADIOS, around).find(({ disabled }) => !disabled);
    if (inside) return inside;
  }
  return title.closest('div[tabindex="0"]') ?? title.parentElement ?? title;
}

/** What stands around a radio button may be the wording of its neighbour, so its own label is tried first. */
function findSilentRadio() {
  const radios = deepQueryAll(RADIOS).filter(isEnabled);
  const cut = (text, length) => collapse(text).slice(0, length);
  const own = (radio) => [
    ...[...(radio.labels ?? [])].map(textOf),
    attribute(radio, "aria-label"),
    cut(radio.textContent, 200),
  ];
  const around = ({ nextElementSibling: next, previousElementSibling: previous, parentElement: parent }) => [
    cut(next?.textContent, 200),
    cut(previous?.textContent, 200),
    cut(parent?.innerText, 220),
  ];
  const phrases = [
    "don't use audio",
    "dont use audio",
    "join muted",
    "不使用音频",
    "オーディオを使用しない",
    "音声を使用しない",
    "오디오 사용 안 함",
    "오디오 없음",
  ];
  const isSilent = (texts) => hasAny(norm(texts.join(" ")), ...phrases);
  return radios.find((radio) => isSilent(own(radio))) ?? radios.find((radio) => isSilent(around(radio)));
}

function chooseNoAudio() {
  const title = deepQueryAll('span[class*="pre-join-v2-audio-option-title"]').find((span) =>
    norm(span.textContent).includes("don't use audio"),
  );
  const choice =
    firstEnabled(`input[aria-label="Don't use audio"]`, 'input[aria-label="不使用音频"]') ??
    (title ? optionTitled(title) : findSilentRadio());
  if (choice && !isOn(choice)) choice.click();
}

function joinNow() {
  if (click(firstEnabled('#prejoin-join-button, button[data-tid="prejoin-join-button"]'))) return;
  const phrases = [
    "join now",
    "立即加入",
    "今すぐ参加",
    "지금 참가",
    "지금 참여",
    "unirse ahora",
    "rejoindre maintenant",
    "jetzt beitreten",
  ];
  clickFirst(
    (element) => ["加入", "参加"].includes(textOf(element)) || hasAny(wordsOf(element, "aria-label"), ...phrases),
  );
}

function main(botName) {
  if (!claim("__kvaroTeamsBotDom")) return "skip";
  repeat(JOIN_LOOP, () => {
    try {
      continueInBrowser();
      continueWithoutDevices();
      fillName(botName);
      turnCameraOff();
      chooseNoAudio();
      if (!botName || isNameFilled()) joinNow();
    } catch (error) {
      console.warn("[Kvaro Teams]", error);
    }
  });
  return "ok";
}
