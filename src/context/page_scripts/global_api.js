// Defines window.__KVARO__ on top of the shell's bridge. docs/plugins.md lists the commands and their arguments.
(() => {
  "use strict";
  const bridge = window.__KVARO_BRIDGE__;
  if (!bridge) return;

  // `options.signal` gives the call up when it aborts.
  const invoke = (command, args = {}, options = {}) => bridge.invoke(command, args, options.signal);
  const camelCase = (name) => name.replace(/_(.)/g, (_, letter) => letter.toUpperCase());

  // A function for each of the blank-separated command names, taking one object of arguments.
  const commands = (plugin, names) =>
    Object.fromEntries(
      names.split(/\s+/).map((name) => [camelCase(name), (args) => invoke(`plugin:${plugin}|${name}`, args)]),
    );

  const events = new EventTarget();
  const eventCommands = commands("event", "listen unlisten emit emit_to");
  const dispatch = (name, payload) => events.dispatchEvent(new CustomEvent(name, { detail: payload }));
  bridge.onEvent(dispatch);

  async function listen(event, handler) {
    // Subscribed before the shell is told, because it then sends what it has held back.
    const deliver = ({ detail }) => handler(detail);
    events.addEventListener(event, deliver);
    const id = await eventCommands.listen({ event }).catch((error) => {
      events.removeEventListener(event, deliver);
      throw error;
    });
    let stopped;
    return () => {
      events.removeEventListener(event, deliver);
      return (stopped ??= eventCommands.unlisten({ id }));
    };
  }

  const scale = (lengths, factor) =>
    Object.fromEntries(Object.entries(lengths).map(([key, length]) => [key, length * factor]));

  const windowCommands = commands(
    "window",
    `available_monitors current_monitor cursor_position get_all_windows inner_position inner_size
     internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen
     is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point
     outer_position outer_size primary_monitor scale_factor theme title`,
  );
  const webviewCommands = commands(
    "webview",
    "get_all_webviews internal_toggle_devtools webview_position webview_size",
  );

  const namespaces = {
    app: commands("app", "bundle_type identifier name register_listener remove_listener shell_version version"),
    core: {
      invoke,
      commands,
      assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
      closeResource: (rid) => invoke("plugin:resources|close", { rid }),
    },
    dpi: {
      toPhysical: (lengths, factor = devicePixelRatio) => scale(lengths, factor),
      toLogical: (lengths, factor = devicePixelRatio) => scale(lengths, 1 / factor),
    },
    event: {
      listen,
      emit: (event, payload) => eventCommands.emit({ event, payload }),
      emitTo: (target, event, payload) => eventCommands.emitTo({ target, event, payload }),
    },
    image: commands("image", "from_bytes from_path new rgba size"),
    menu: commands(
      "menu",
      `append create_default get insert is_checked is_enabled items new popup prepend remove remove_at
       set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp
       set_checked set_enabled set_icon set_text text`,
    ),
    mocks: {
      // Plays an event to this page's listeners without the shell.
      emit: dispatch,
    },
    path: commands("path", "basename dirname extname is_absolute join normalize resolve resolve_directory"),
    tray: commands(
      "tray",
      `get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click
       set_temp_dir_path set_title set_tooltip set_visible`,
    ),
    webview: webviewCommands,
    webviewWindow: { ...windowCommands, ...webviewCommands },
    window: windowCommands,
  };

  const api = {};
  const define = (target, name, value) => Object.defineProperty(target, name, { value, enumerable: true });
  namespaces.core.addNamespace = (name, members) => define(api, name, Object.freeze(members));
  for (const [name, members] of Object.entries(namespaces)) namespaces.core.addNamespace(name, members);
  define(window, "__KVARO__", api);
})();
