function isLeaveControl(control) {
  const text = norm(control.textContent);
  return isLeaveLabel(norm(attribute(control, "aria-label"))) || text === "end call" || hasAll(text, "leave", "call");
}

function main({ eventEndMs }) {
  return leaveAt(eventEndMs, { guard: "__kvaroMeetMonitor", leftFlag: "__kvaroMeetBotClickedLeave", isLeaveControl });
}
