const LEFT = [
  "enjoy your call? join teams today for free",
  "returning to teams meetings",
  "you left the meeting",
  "you've left the meeting",
  "the meeting has ended",
  "您已离开会议",
  "你已离开会议",
  "会议已结束",
  "返回会议列表",
  "返回 teams",
  "会議を退出しました",
  "会議が終了しました",
  "teams に戻る",
  "모임에서 나갔습니다",
  "모임이 종료되었습니다",
  "teams로 돌아가기",
];

const DENIED = [
  "sorry, but you were denied access to the meeting",
  "access denied",
  "removed from the meeting",
  "拒绝访问",
  "您已被移出会议",
  "已从会议中移除",
  "アクセスが拒否されました",
  "会議から削除されました",
  "죄송합니다. 모임에 대한 액세스가 거부되었습니다",
  "액세스 거부됨",
  "모임에서 제거되었습니다",
];

const WAITING = [
  "someone will let you in when the meeting starts",
  "waiting for someone to let you in",
  "you're in the lobby",
  "会议开始后将有人让您进入",
  "等待他人允许您进入",
  "您在大厅中",
  "正在等候",
  "会議が開始されたら誰かが入室させます",
  "誰かが入室を許可するまで待機しています",
  "ロビーにいます",
  "모임이 시작되면 누군가가 입장시켜 줍니다",
  "다른 사용자가 입장을 허용할 때까지 기다리는 중",
  "로비에 있습니다",
];

const saysLeave = (words) => words === "leave" || isLeaveLabel(words) || hasAny(words, "hang up", "end call");

function hangsUp(control) {
  const text = norm(control.textContent);
  const hint = hintOf(control, "aria-label", "title", "data-tooltip");
  return isEnabled(control) && (saysLeave(text) || saysLeave(hint) || saysLeaveAbroad(text, hint));
}

function main() {
  return snapshot((page) => {
    const left = Boolean(window.__kvaroTeamsBotClickedLeave) || hasAny(page, ...LEFT);
    const denied = hasAny(page, ...DENIED);
    const inCall = !left && !denied && !hasAny(page, ...WAITING) && deepQueryAll(CONTROLS).some(hangsUp);
    return { left, denied, inCall };
  });
}
