window.__KVARO__?.core.addNamespace("deepLink", __KVARO__.core.commands("deep-link", "get_current"));
