window.__KVARO__?.core.addNamespace("opener", {
  openUrl: (url) => __KVARO__.core.invoke("plugin:opener|open_url", { url }),
  revealItemInDir: (path) => __KVARO__.core.invoke("plugin:opener|reveal_item_in_dir", { path }),
});
