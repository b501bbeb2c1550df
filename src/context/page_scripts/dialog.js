window.__KVARO__?.core.addNamespace("dialog", __KVARO__.core.commands("dialog", "ask confirm message open save"));
