#include "platform/http.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <curl/curl.h>
#include <sys/socket.h>

#include "base/cancellation.h"
#include "base/function_ref.h"
#include "base/owned.h"
#include "base/text.h"
#include "base/turns.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long max_redirects = 10;
constexpr long receive_buffer_size = 128L * 1024;
/// Receiving pauses once this much of the body waits for the reader, which bounds the memory however fast the sender,
/// and still hands out pieces large enough to write well.
constexpr std::size_t most_waiting_body = 1 << 20;

/// The exchanges that run, or wait their turn.
Turns& exchanges() {
    static Turns turns(most_exchanges);
    return turns;
}

bool has_control_character(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; });
}

struct Address {
    std::string scheme;
    std::string host;
    /// Without the parts that may hold a secret.
    std::string shown;
};

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    curl_url_get(url, part, &text, 0);
    const Owned<char, curl_free> owner(text);
    return text ? text : "";
}

Result<Address> parse_address(const std::string& text) {
    const Owned<CURLU, curl_url_cleanup> url(curl_url());
    if (has_control_character(text) || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS))
        return fail("invalid address");
    for (const auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        curl_url_set(url.get(), part, nullptr, 0);
    Address address{url_part(url.get(), CURLUPART_SCHEME), url_part(url.get(), CURLUPART_HOST),
                    url_part(url.get(), CURLUPART_URL)};
    if (address.scheme != "http" && address.scheme != "https")
        return fail("the address is neither http nor https");
    return address;
}

using HeaderList = Owned<curl_slist, curl_slist_free_all>;

Result<HeaderList> make_header_list(const std::vector<HttpHeader>& headers) {
    // A name with nothing after its colon only holds back the header that libcurl would add by itself.
    HeaderList list(curl_slist_append(nullptr, "Expect:"));
    if (!list || !curl_slist_append(list.get(), "Content-Type:"))
        return os_error(ENOMEM);
    for (const auto& [name, value] : headers) {
        if (has_control_character(name) || has_control_character(value))
            return fail("a header holds a control character");
        const auto line = value.empty() ? name + ';' : name + ": " + value;
        if (!curl_slist_append(list.get(), line.c_str()))
            return os_error(ENOMEM);
    }
    return list;
}

const char* method_name(HttpMethod method) {
    switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Delete: return "DELETE";
    }
    std::unreachable();
}

Result<void> start_libcurl() {
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK)
        return fail("{}", curl_easy_strerror(started));
    return {};
}

std::string charset_of(std::string_view content_type) {
    const auto lowered = to_ascii_lower(content_type);
    for (const auto parameter : split(lowered, ';')) {
        if (const auto charset = strip_prefix(trim(parameter), "charset="))
            return replace_all(*charset, "\"", "");
    }
    return "utf-8";
}

}  // namespace

struct HttpConnections::Share {
    Owned<CURLSH, curl_share_cleanup> handle{curl_share_init()};
    /// One, so that libcurl never sees the shared connections from two threads at once.
    Turns turns{1};
};

HttpConnections::HttpConnections(std::unique_ptr<Share> share) : share_(std::move(share)) {}
HttpConnections::~HttpConnections() = default;

Result<std::shared_ptr<HttpConnections>> HttpConnections::create() {
    TRY(start_libcurl());
    auto share = std::make_unique<Share>();
    if (!share->handle || curl_share_setopt(share->handle.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK)
        return fail("the HTTP client could not keep its connections");
    return std::shared_ptr<HttpConnections>(new HttpConnections(std::move(share)));
}

/// One exchange. It moves on only while somebody waits for it, so a slow reader holds the sender back.
class HttpTransfer {
public:
    static Result<std::unique_ptr<HttpTransfer>> create(HttpRequest request) {
        TRY(start_libcurl());
        // The shared connections first, so that an exchange waiting for them holds no place of the others.
        std::optional<Turns::Turn> connection_turn;
        if (request.connections)
            connection_turn.emplace(TRY(request.connections->share_->turns.take()));
        // The idle limit counts from here, not while the exchange waits its turn.
        auto turn = TRY(exchanges().take());
        auto transfer = std::make_unique<HttpTransfer>(std::move(turn), std::move(connection_turn));
        TRY(transfer->prepare(std::move(request)), "builder error: {}");
        return transfer;
    }

    HttpTransfer(Turns::Turn turn, std::optional<Turns::Turn> connection_turn)
        : turn_(std::move(turn)), connection_turn_(std::move(connection_turn)) {}

    ~HttpTransfer() { curl_multi_remove_handle(multi_.get(), easy_.get()); }

    Result<void> receive_head() {
        // Short of descriptors, libcurl goes without the ones that it wakes by, and then nothing could end the wait.
        if (curl_multi_wakeup(multi_.get()) != CURLM_OK)
            return fail("error sending request for url ({}): {}", address_.shown, os_error(EMFILE).error().text);
        TRY(run_until([&] { return has_head_; }));
        if (has_head_)
            return {};
        const auto* kind = outcome_ == CURLE_TOO_MANY_REDIRECTS ? "error following redirect" : "error sending request";
        return fail("{} for url ({}): {}", kind, address_.shown, cause());
    }

    Result<std::string_view> receive_piece() {
        received_.erase(0, std::exchange(handed_out_, 0));
        // An exchange that ended while paused, by a timeout say, has nothing left to resume.
        if (std::exchange(paused_, false) && !outcome_)
            TRY(check_easy(curl_easy_pause(easy_.get(), CURLPAUSE_CONT)));
        TRY(run_until([&] { return !received_.empty(); }));
        if (received_.empty() && outcome_ != CURLE_OK)
            return fail("error decoding response body: {}", cause());
        handed_out_ = received_.size();
        return received_;
    }

    int status() const { return static_cast<int>(number(CURLINFO_RESPONSE_CODE)); }

    std::optional<std::string> header(const std::string& name) const {
        curl_header* found = nullptr;
        if (curl_easy_header(easy_.get(), name.c_str(), 0, CURLH_HEADER, -1, &found) != CURLHE_OK)
            return std::nullopt;
        return std::string(trim(found->value));
    }

private:
    Result<void> prepare(HttpRequest request) {
        address_ = TRY(parse_address(request.url));
        headers_ = TRY(make_header_list(request.headers));
        if (!easy_ || !multi_)
            return fail("the HTTP client could not start");

        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_PATH_AS_IS, 1L);
        set(CURLOPT_HTTPHEADER, headers_.get());
        set_content(request.method, std::move(request.body));
        set_connection_rules();
        connections_ = std::move(request.connections);
        if (connections_)
            set(CURLOPT_SHARE, connections_->share_->handle.get());
        if (request.timeout)
            set(CURLOPT_TIMEOUT_MS, std::max<long>(request.timeout->count(), 1));
        idle_limit_ = std::max(request.idle_limit, std::chrono::milliseconds(1));
        set(CURLOPT_OPENSOCKETFUNCTION, open_socket);
        set(CURLOPT_OPENSOCKETDATA, this);
        set(CURLOPT_HEADERFUNCTION, on_header_line);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, on_body_bytes);
        set(CURLOPT_WRITEDATA, this);

        if (refused_option_ != CURLE_OK)
            return fail("{}", curl_easy_strerror(refused_option_));
        return check_multi(curl_multi_add_handle(multi_.get(), easy_.get()));
    }

    void set_content(HttpMethod method, std::string body) {
        if (method == HttpMethod::Get)
            return;
        body_ = std::move(body);
        if (method != HttpMethod::Delete || !body_.empty()) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
            set(CURLOPT_POSTFIELDS, body_.data());
        }
        if (method != HttpMethod::Post) {
            set(CURLOPT_CUSTOMREQUEST, method_name(method));
            // Otherwise a redirect keeps the method but drops the body, and an upload empties its file.
            set(CURLOPT_POSTREDIR, long{CURL_REDIR_POST_ALL});
        }
    }

    void set_connection_rules() {
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, address_.scheme == "https" ? "https" : "http,https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, max_redirects);
        if (address_.host == "127.0.0.1")
            set(CURLOPT_PROXY, "");
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_TCP_KEEPALIVE, 1L);
        set(CURLOPT_BUFFERSIZE, receive_buffer_size);
        set(CURLOPT_NOSIGNAL, 1L);
        // A name lookup cannot be interrupted. This leaves its thread, which shares nothing with us, to end by itself.
        set(CURLOPT_QUICK_EXIT, 1L);
    }

    template <class Value>
    void set(CURLoption option, Value value) {
        if (refused_option_ == CURLE_OK)
            refused_option_ = curl_easy_setopt(easy_.get(), option, value);
    }

    template <class Value = long>
    Value number(CURLINFO which) const {
        Value value = 0;
        curl_easy_getinfo(easy_.get(), which, &value);
        return value;
    }

    static Result<void> check_easy(CURLcode code) {
        if (code != CURLE_OK)
            return fail("{}", curl_easy_strerror(code));
        return {};
    }

    static Result<void> check_multi(CURLMcode code) {
        if (code != CURLM_OK)
            return fail("{}", curl_multi_strerror(code));
        return {};
    }

    /// Also returns when the exchange has ended.
    Result<void> run_until(FunctionRef<bool()> is_ready) {
        const std::stop_callback wake(current_stop_token(), [this] { curl_multi_wakeup(multi_.get()); });
        const auto must_wait = [&] { return !outcome_ && !is_ready(); };
        // Silence counts only while somebody waits, since a reader that is busy elsewhere holds the sender back.
        last_heard_ = Clock::now();
        while (!stop_requested()) {
            if (must_wait())
                TRY(advance());
            if (!must_wait())
                return {};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_heard_ + idle_limit_ - Clock::now());
            const auto timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
            TRY(check_multi(curl_multi_poll(multi_.get(), nullptr, 0, timeout, nullptr)));
        }
        return cancelled();
    }

    Result<void> advance() {
        int count = 0;
        TRY(check_multi(curl_multi_perform(multi_.get(), &count)));
        if (const CURLMsg* ended = curl_multi_info_read(multi_.get(), &count))
            outcome_ = ended->data.result;
        note_progress();
        return {};
    }

    /// Tells a slow exchange from a dead one.
    void note_progress() {
        // A redirect starts some counts again, which is a change as well.
        const std::array<curl_off_t, 3> moved{number<curl_off_t>(CURLINFO_SIZE_UPLOAD_T),
                                              number<curl_off_t>(CURLINFO_SIZE_DOWNLOAD_T),
                                              number(CURLINFO_HEADER_SIZE)};
        if (moved != bytes_moved_) {
            bytes_moved_ = moved;
            last_heard_ = Clock::now();
        } else if (!outcome_ && Clock::now() - last_heard_ >= idle_limit_) {
            outcome_ = CURLE_OPERATION_TIMEDOUT;
            went_silent_ = true;
        }
    }

    /// From fixed texts only: libcurl's detailed message may quote the request.
    std::string cause() const {
        if (went_silent_)
            return fmt::format("The server did not answer for {:g} seconds",
                               std::chrono::duration<double>(idle_limit_).count());
        if (outcome_ == CURLE_OK)
            return "the connection closed before the answer was complete";
        if (outcome_ == CURLE_COULDNT_CONNECT && socket_error_ != 0)
            return os_error(socket_error_).error().text;
        if (const long reason = number(CURLINFO_OS_ERRNO); outcome_ == CURLE_COULDNT_CONNECT && reason != 0)
            return os_error(static_cast<int>(reason)).error().text;
        return curl_easy_strerror(*outcome_);
    }

    /// As libcurl would, but closed in children, and keeping the reason for a failure that libcurl drops.
    static curl_socket_t open_socket(void* self, curlsocktype /*purpose*/, curl_sockaddr* address) {
        const int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket == -1)
            static_cast<HttpTransfer*>(self)->socket_error_ = errno;
        return socket;
    }

    bool is_final_answer() const {
        const bool redirects = status() / 100 == 3 && !header("Location").value_or("").empty();
        return status() >= 200 && !redirects;
    }

    static size_t on_header_line(char* bytes, size_t /*one*/, size_t count, void* self) {
        auto& transfer = *static_cast<HttpTransfer*>(self);
        const std::string_view line(bytes, count);
        if ((line == "\r\n" || line == "\n") && transfer.is_final_answer())
            transfer.has_head_ = true;
        return count;
    }

    static size_t on_body_bytes(char* bytes, size_t /*one*/, size_t count, void* self) {
        auto& transfer = *static_cast<HttpTransfer*>(self);
        // libcurl keeps these bytes and hands them over again once resumed.
        if (transfer.received_.size() >= most_waiting_body) {
            transfer.paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer.received_.append(bytes, count);
        return count;
    }

    /// First, so that they are given back once the connection has closed or gone back to `connections_`.
    Turns::Turn turn_;
    std::shared_ptr<HttpConnections> connections_;
    std::optional<Turns::Turn> connection_turn_;
    Address address_;
    HeaderList headers_;
    std::string body_;
    CURLcode refused_option_ = CURLE_OK;
    std::chrono::milliseconds idle_limit_{};

    bool has_head_ = false;
    std::string received_;
    /// How much of `received_` the reader has been given.
    size_t handed_out_ = 0;
    bool paused_ = false;
    std::optional<CURLcode> outcome_;
    Clock::time_point last_heard_;
    /// Sent, received and received in heads.
    std::array<curl_off_t, 3> bytes_moved_{};
    bool went_silent_ = false;
    int socket_error_ = 0;

    // Last, since they point into the members above.
    Owned<CURLM, curl_multi_cleanup> multi_{curl_multi_init()};
    Owned<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
};

HttpResponse::HttpResponse(std::unique_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
    return transfer_->status();
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    return transfer_->header(std::string(name));
}

std::optional<uint64_t> HttpResponse::content_length() const {
    return parse_integer<uint64_t>(header("Content-Length").value_or(""));
}

Result<std::string_view> HttpResponse::read_some() {
    return transfer_->receive_piece();
}

Result<std::string> HttpResponse::read_body() {
    std::string body;
    while (true) {
        const auto piece = TRY(read_some());
        if (piece.empty())
            return body;
        body += piece;
    }
}

Result<std::string> HttpResponse::read_text() {
    const auto body = TRY(read_body());
    return decode_charset(body, charset_of(header("Content-Type").value_or("")));
}

Result<HttpResponse> send(HttpRequest request) {
    auto transfer = TRY(HttpTransfer::create(std::move(request)));
    TRY(transfer->receive_head());
    return HttpResponse(std::move(transfer));
}

}  // namespace kvaro::platform
