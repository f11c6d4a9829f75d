/*
 * Serves HTTP with one event loop for the sockets and a pool of threads for the handler. A
 * Connection reads into its buffer, feeds a RequestReader and queues each complete request for the
 * pool; the worker shapes the answer and posts it back to the loop, which writes it and then
 * starts the next request or closes. Pending operations hold a shared_ptr to their Connection, so
 * it lives until the last of them is gone, and its destructor gives back the place admit() took.
 * bind() has to succeed before run(), which blocks until stop().
 */
#include "http/front.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace pennix::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs the routes: they block on the database, so they never run on the event loop.
class WorkerPool {
 public:
  void start(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // Runs what is queued, then joins.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, so a worker between its check and its wait cannot miss the wake-up.
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Awake with an empty queue means stopping_ is set; while tasks remain they are still run,
        // even after finish() was called.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs without the lock, so a slow task holds up neither post() nor the other workers.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

// Time allowed for a transfer: 1 MiB at 32 KiB per second takes 32 s, so with a grace of 30 s the
// limit is 62 s. A rate of 0 counts as 1 to avoid dividing by zero.
std::chrono::milliseconds paced(std::chrono::milliseconds grace, std::uint64_t bytes,
                                std::size_t bytes_per_second) {
  return grace +
         std::chrono::milliseconds(bytes * 1000 / std::max<std::size_t>(bytes_per_second, 1));
}

}  // namespace

struct Front::Impl {
  Impl(FrontOptions o, RequestHandler h) : options(std::move(o)), handler(std::move(h)) {}

  FrontOptions options;
  RequestHandler handler;

  // Open connections per client address (touched by the loop and by the last owner of a
  // connection, which may be a worker).
  std::mutex clients_mutex;
  std::map<std::string, std::size_t> clients;
  std::size_t connections = 0;

  // Must stay declared below the client table. Destroying the io_context destroys its pending
  // handlers and with them their Connections, whose destructors still call leave() on that table.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer accept_pause{io};
  WorkerPool workers;

  // Takes a place for one connection; each success needs exactly one leave(). A trusted proxy is
  // exempt from the per-client bound but still counts towards the total.
  bool admit(const std::string& peer) {
    std::lock_guard lock(clients_mutex);
    if (connections >= options.max_connections) return false;
    // Inserts a zero count for a new peer, which is taken out again below if the peer is refused,
    // so refusals leave no entries behind.
    auto& n = clients[peer];
    if (n >= options.max_connections_per_client && !options.trusted_proxies.contains(peer)) {
      if (n == 0) clients.erase(peer);
      return false;
    }
    ++n;
    ++connections;
    return true;
  }
  void leave(const std::string& peer) {
    std::lock_guard lock(clients_mutex);
    auto it = clients.find(peer);
    if (it != clients.end() && --it->second == 0) clients.erase(it);
    --connections;
  }
  void accept();
};

namespace {

// One client connection, with at most one read or write pending. Its state is touched on the loop
// only; while a worker runs the handler no read is pending, so the fields need no lock. It must be
// owned by a shared_ptr before start(), because shared_from_this() depends on it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Front::Impl& front, tcp::socket socket, std::string peer, int port)
      : front_(front),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        peer_(std::move(peer)),
        port_(port) {}
  ~Connection() { front_.leave(peer_); }

  void start() { next_request(); }

 private:
  using Response = beasthttp::response<beasthttp::string_body>;

  const FrontOptions& options() const { return front_.options; }

  void next_request() {
    // Each request gets a new reader, but buffer_ stays, since it may already hold the start of
    // the next request.
    reader_.emplace(options().limits);
    in_body_ = false;
    // Gives back the memory a large body needed, so an idle connection does not keep it.
    if (buffer_.size() == 0) buffer_.shrink_to_fit();
    if (buffer_.size() > 0) {
      // A pipelined request is already here.
      deadline(options().head_timeout);
      return parse();
    }
    deadline(options().idle_timeout);
    read();
  }

  // Past `after`, what the connection waits for is cancelled (not closed: a late request still
  // gets its 408).
  void deadline(std::chrono::milliseconds after) {
    timed_out_ = false;
    timer_.expires_after(after);
    // A wait that fired just before it was moved must not cancel what follows.
    timer_.async_wait([self = shared_from_this(), generation = ++deadlines_](beast::error_code ec) {
      if (ec || generation != self->deadlines_) return;  // moved or cancelled
      // Set before the cancel, so on_read() can tell a timeout from any other error.
      self->timed_out_ = true;
      beast::error_code ignored;
      self->socket_.cancel(ignored);
    });
  }

  // Raising the generation also disarms an expiry whose callback is already queued, which cancel()
  // can no longer call back.
  void no_deadline() {
    timed_out_ = false;
    ++deadlines_;
    timer_.cancel();
  }

  void read() {
    // Heads are small: an idle or slow connection holds a few kilobytes, a body larger pieces.
    socket_.async_read_some(
        buffer_.prepare(in_body_ ? 64 * 1024 : 8 * 1024),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->on_read(ec, n); });
  }

  void on_read(beast::error_code ec, std::size_t n) {
    // A deadline shows up as a cancelled read. A client that has begun a request gets an answer;
    // one that was merely idle is closed without a word.
    if (ec && timed_out_) {
      if (reader_->head_started()) return refuse(408, "The request did not arrive in time.");
      return close();
    }
    // The client may shut its sending side after the request. If the reader accepts that as a
    // complete request it is still answered, without keep-alive.
    if (ec == asio::error::eof) {
      if (reader_->head_started() && reader_->end_of_input() == RequestReader::State::Complete)
        return dispatch(false);
      return close();
    }
    if (ec) return close();
    buffer_.commit(n);
    // The first bytes swap the idle deadline for the head deadline. Once the head has started,
    // further pieces do not renew it, so sending slowly gains no time.
    if (!reader_->head_started()) deadline(options().head_timeout);
    parse();
  }

  void parse() {
    for (;;) {
      switch (reader_->feed(buffer_)) {
        case RequestReader::State::NeedMore:
          return read();
        case RequestReader::State::Refused:
          return refuse(reader_->refusal().status, reader_->refusal().message);
        case RequestReader::State::Complete:
          return dispatch(reader_->keep_alive());
        // The body gets its own deadline, reckoned from the declared length, or from the largest
        // allowed body when none is declared. The loop then goes on, because body bytes may
        // already be in the buffer.
        case RequestReader::State::HeadReady: {
          in_body_ = true;
          const auto declared = reader_->declared_length();
          deadline(paced(options().body_grace,
                         declared ? *declared : options().limits.max_body_bytes,
                         options().body_min_bytes_per_second));
          // Parsing resumes in the write's callback, so the interim answer is out before the body
          // is read.
          if (reader_->expects_continue()) return send_continue();
          continue;
        }
      }
    }
  }

  void send_continue() {
    // Static because asio::buffer() refers to the bytes without copying them, and the write
    // outlives this call.
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(kContinue),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->parse();
                      });
  }

  void dispatch(bool keep_alive) {
    // With a bound of 1000, the thousandth request is still served, but its answer closes the
    // connection.
    keep_alive = keep_alive && ++served_ < options().max_requests_per_connection;
    auto req = reader_->take(peer_, port_);
    if (!req) return refuse(reader_->refusal().status, reader_->refusal().message);
    if (!options().trusted_proxies.empty()) {
      std::vector<std::string> forwarded;
      for (std::size_t i = 0; i < req->get_header_value_count("X-Forwarded-For"); ++i)
        forwarded.push_back(req->get_header_value("X-Forwarded-For", i));
      // Only the address the handler sees changes; connection counting stays with peer_.
      req->remote_addr = options().trusted_proxies.client_address(peer_, forwarded);
    }
    // The route may take long (a transcription); the connection waits without a deadline.
    no_deadline();
    // No further read is started until the answer is written, so pipelined requests are answered
    // one at a time and in order.
    front_.workers.post([self = shared_from_this(), req = std::move(*req), keep_alive]() mutable {
      httplib::Response res;
      try {
        self->front_.handler(req, res);
      } catch (const std::exception& e) {
        std::cerr << "pennix-backend: " << req.method << " " << req.path << " failed: " << e.what()
                  << std::endl;
        // A fresh response drops whatever headers or body the handler had set before it threw.
        res = httplib::Response();
        res.status = 500;
        res.set_content(R"({"message":"internal error"})", "application/json; charset=utf-8");
      }
      auto answer = std::make_shared<Response>(self->to_wire(req, res, keep_alive));
      // The socket belongs to the loop, so the worker posts the write there instead of starting it
      // itself.
      asio::post(self->socket_.get_executor(),
                 [self, answer] { self->write(answer, answer->keep_alive()); });
    });
  }

  Response to_wire(const httplib::Request& req, httplib::Response& res, bool keep_alive) {
    WireAnswer shaped = shape_answer(req, res);
    Response out;
    out.version(req.version == "HTTP/1.0" ? 10 : 11);
    out.result(static_cast<unsigned>(shaped.status));
    for (const auto& [name, value] : res.headers) {
      // These describe the framing, which is set below from the shaped answer; a copy from the
      // handler could contradict it.
      if (name == "Content-Length" || name == "Connection" || name == "Transfer-Encoding") continue;
      // insert() keeps repeated fields, so an answer can carry several Set-Cookie headers.
      out.insert(name, value);
    }
    if (shaped.has_body) {
      out.content_length(shaped.content_length);
      out.body() = std::move(shaped.body);
    }
    out.keep_alive(keep_alive);
    return out;
  }

  void write(const std::shared_ptr<Response>& answer, bool keep_alive) {
    deadline(
        paced(options().write_grace, answer->body().size(), options().write_min_bytes_per_second));
    // async_write keeps only a reference to the message; the captured answer holds it alive until
    // the callback has run.
    beasthttp::async_write(
        socket_, *answer,
        [self = shared_from_this(), answer, keep_alive](beast::error_code ec, std::size_t) {
          if (ec) return self->close();
          if (!keep_alive) return self->linger();
          self->next_request();
        });
  }

  // Answers a request that will not reach the routes, then closes: the rest of what the client
  // sends cannot be trusted to start a request.
  void refuse(int status, const std::string& message) {
    auto answer = std::make_shared<Response>();
    answer->version(11);
    answer->result(static_cast<unsigned>(status));
    answer->set(beasthttp::field::content_type, "application/json; charset=utf-8");
    answer->body() = nlohmann::json{{"message", message}}.dump();
    // Derives Content-Length from the body, so it must come after the body is set.
    answer->prepare_payload();
    answer->keep_alive(false);
    write(answer, false);
  }

  // Closing while the client still sends would reset the connection and could drop the answer
  // it has not read yet: our side is shut first, and what still comes is read and dropped for a
  // short while.
  void linger() {
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    // Covers the whole drain, since drain() never renews it; the connection ends after 2 s or once
    // more than 1 MiB was dropped, whichever comes first.
    deadline(std::chrono::milliseconds(2000));
    drain(0);
  }

  void drain(std::size_t drained) {
    if (drained > 1024 * 1024) return close();
    // The bytes read are never committed, so the same space serves every round.
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this(), drained](
                                                            beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->drain(drained + n);
    });
  }

  // Errors are ignored because the peer may be gone already. Operations still pending end with an
  // error, and their callbacks then let go of the Connection.
  void close() {
    beast::error_code ec;
    timer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  Front::Impl& front_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  bool timed_out_ = false;
  bool in_body_ = false;
  // Number of the newest deadline; an expiry carrying an older one does nothing.
  std::uint64_t deadlines_ = 0;
  beast::flat_buffer buffer_;
  std::optional<RequestReader> reader_;
  // The exact string admit() counted, which leave() needs to find the entry again.
  std::string peer_;
  int port_;
  std::size_t served_ = 0;
};

}  // namespace

void Front::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    // The acceptor was closed: accepting again would only fail and pause in an endless round.
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or memory: pause instead of spinning on the error.
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](beast::error_code) { accept(); });
      return;
    }
    // The client may have gone between connecting and this call; the socket is then dropped
    // without being counted.
    beast::error_code peer_ec;
    const auto endpoint = socket.remote_endpoint(peer_ec);
    if (!peer_ec) {
      auto address = endpoint.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
      const std::string peer = address.to_string();
      // Counted before the Connection exists, because its destructor calls leave() whatever
      // happens later.
      if (admit(peer)) {
        socket.set_option(tcp::no_delay(true), peer_ec);
        std::make_shared<Connection>(*this, std::move(socket), peer, endpoint.port())->start();
      } else {
        socket.close(peer_ec);
      }
    }
    accept();
  });
}

Front::Front(FrontOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
Front::~Front() = default;

// Takes a numeric address or "localhost"; other names are not resolved and give -1. The port is
// read back from the socket, so port 0 returns the one the system chose.
int Front::bind(const std::string& host, int port) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return -1;
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return -1;
  // Restarting right after a stop may reuse the address; a port another socket listens on stays
  // refused (no SO_REUSEPORT, which would let the kernel split requests between us).
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) return -1;
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return -1;
  return acceptor.local_endpoint().port();
}

void Front::run() {
  // Every connection is a descriptor: take what the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  impl_->workers.start(impl_->options.workers);
  // Only arms the first accept; its callback runs inside io.run(), which that pending operation
  // keeps from returning at once.
  impl_->accept();
  impl_->io.run();
  beast::error_code ec;
  impl_->acceptor.close(ec);
  // Runs the queued handlers to their end and joins the threads, so none uses Impl after run() has
  // returned.
  impl_->workers.finish();
}

void Front::stop() {
  impl_->io.stop();
}

}  // namespace pennix::http
