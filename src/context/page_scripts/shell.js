window.__KVARO__?.core.addNamespace("shell", {
  open: (url) => __KVARO__.core.invoke("plugin:shell|open", { url }),
});
