function main() {
  const attachShadow = Element.prototype.attachShadow;
  if (!claim("__kvaroOpenShadowPatched") || !attachShadow) return;
  Element.prototype.attachShadow = function (options) {
    return attachShadow.call(this, { ...options, mode: "open" });
  };
}
