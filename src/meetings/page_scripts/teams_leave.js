function isLeaveControl(control) {
  const text = norm(control.textContent);
  return (
    isLeaveLabel(norm(attribute(control, "aria-label"))) ||
    ["leave", "end call", "hang up"].includes(text) ||
    hasAll(text, "leave", "call") ||
    saysLeaveAbroad(text)
  );
}

function main({ eventEndMs }) {
  return leaveAt(eventEndMs, { guard: "__kvaroTeamsMonitor", leftFlag: "__kvaroTeamsBotClickedLeave", isLeaveControl });
}
