const LEFT = [
  "you left the meeting",
  "you've left the meeting",
  "return to home",
  "others are still in the meeting",
  "已离开会议",
  "已退出会议",
  "返回首页",
  "其他人仍在会议中",
  "没有其他参与者",
  "无其他参与者",
];

const DENIED = [
  "can't join this meeting",
  "you can't join",
  "access denied",
  "removed from the meeting",
  "you were removed",
  "无法加入此会议",
  "您无法加入",
  "你无法加入",
  "拒绝访问",
  "已从会议中移除",
  "您已被移除",
  "你已被移除",
];

const WAITING = [
  "please wait until a meeting host brings you into the call",
  "waiting for someone to let you in",
  "someone in the call will let you in",
  "请等待会议主持人",
  "等待会议中的某个人允许您加入",
  "等待他人允许您加入",
  "等待对方接受",
];

/** "call_end" is the name of the control's icon, which is the same in every language. */
function hangsUp(control) {
  const hint = hintOf(control, "aria-label", "title", "data-tooltip", "data-mdc-tooltip");
  return isLeaveLabel(hint) || hasAny(hint, "call_end", "hang up", "hangup", "end call", "end meeting");
}

function main(botLower) {
  return snapshot((page) => {
    const isListed = botLower.length >= 3 && page.includes(botLower) && hasAny(page, "contributors", "in the meeting");
    const mayRejoin = hasAll(page, "still in the meeting", "rejoin") || hasAll(page, "仍在会议中", "重新加入");
    return {
      left: Boolean(window.__kvaroMeetBotClickedLeave) || hasAny(page, ...LEFT) || mayRejoin,
      denied: hasAny(page, ...DENIED),
      inCall: !hasAny(page, ...WAITING) && (isListed || deepQueryAll(CONTROLS).some(hangsUp)),
    };
  });
}
