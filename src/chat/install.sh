#!/usr/bin/env bash
# Kvaro Claude CLI Installation Script for Linux
set -u

readonly package=@anthropic-ai/claude-code
readonly help_address=https://claude.ai
readonly prefix=$HOME/.local
readonly max_attempts=100 interval=3

info() { printf '\e[32m[INFO]  %s\e[0m\n' "$1"; }
warn() { printf '\e[33m[WARN]  %s\e[0m\n' "$1"; }
error() { printf '\e[31m[ERROR] %s\e[0m\n' "$1"; }

banner() {
    info "=========================================="
    info "$1"
    info "=========================================="
}

finish() {
    read -r -p "Press Enter to close"
    exit "$1"
}

# Prints the program's path. Relative folders on PATH are passed over, so that nothing runs just for lying here.
find_claude() {
    local folders folder
    IFS=: read -r -a folders <<<"$PATH"
    for folder in "${folders[@]}" "$prefix/bin" "$HOME/.claude/local"; do
        if [[ $folder == /* && -f $folder/claude && -x $folder/claude ]]; then
            printf '%s\n' "$folder/claude"
            return 0
        fi
    done
    return 1
}

is_installed() {
    if find_claude >/dev/null; then
        info "Found Claude CLI already installed"
    else
        warn "Claude CLI not found"
        return 1
    fi
}

is_signed_in() {
    local claude folder=$HOME/.claude
    claude=$(find_claude) && [[ -e $folder ]] || return 1
    if [[ -e $folder/config.json || -e $folder/credentials.json || -e $folder/auth ]] ||
        [[ $("$claude" auth status 2>/dev/null </dev/null) =~ \"loggedIn\":\ ?true ]]; then
        info "Claude is authenticated"
    else
        warn "Claude is not authenticated"
        return 1
    fi
}

add_to_path() {
    [[ -d $prefix/bin ]] || return
    if [[ :$PATH: != *:"$prefix/bin":* ]]; then
        PATH=$prefix/bin:$PATH
        info "Added $prefix/bin to PATH for this session"
    fi
    # shellcheck disable=SC2016  # The variables are for the login shell to expand.
    if ! grep -qsF .local/bin "$HOME/.profile" && printf '\n%s\n' 'export PATH="$HOME/.local/bin:$PATH"' >>"$HOME/.profile"; then
        info "Added $prefix/bin to user PATH permanently"
    fi
}

install_claude() {
    local claude
    info "Installing Claude CLI via npm..."
    if ! command -v npm >/dev/null; then
        error "npm not found. Please install Node.js and npm with your package manager and retry."
        return 1
    fi
    npm install --global --prefix "$prefix" "$package" || {
        error "npm install failed (exit code $?)"
        return 1
    }
    add_to_path
    info "Claude CLI installation completed!"
    info "Waiting for installation to settle..."
    sleep "$interval"
    if claude=$(find_claude); then
        info "Claude found at: $claude"
    else
        warn "claude not found immediately after install; will retry..."
    fi
}

wait_for_claude() {
    local attempt
    for ((attempt = 1; attempt <= max_attempts; attempt++)); do
        find_claude >/dev/null && return 0
        warn "Attempt $attempt/$max_attempts: claude not found yet, waiting $interval s..."
        sleep "$interval"
    done
    error "Claude not found after install. Searched:"
    error "  PATH"
    error "  $prefix/bin/claude"
    error "  $HOME/.claude/local/claude"
    error "Try opening a new terminal and running: claude --version"
    return 1
}

sign_in() {
    local claude
    info "Claude authentication required..."
    info "Browser will open to complete login"
    info "Please complete login in browser, then return to this window"
    wait_for_claude && claude=$(find_claude) || return 1
    info "Using claude at: $claude"
    sleep 1
    "$claude" auth login || return 1
    info "Claude authentication successful!"
}

banner "Kvaro Claude CLI Installation Wizard"

just_installed=false
if ! is_installed; then
    info "About to install Claude CLI..."
    if ! install_claude; then
        error "Claude installation failed. Please visit $help_address for help"
        finish 1
    fi
    just_installed=true
fi

if { $just_installed || ! is_signed_in; } && ! sign_in; then
    error "Claude authentication failed"
    finish 1
fi

banner "Claude is ready!"
info "You can now use Claude features in Kvaro"
finish 0
