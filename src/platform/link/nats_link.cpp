// The station network over NATS with JetStream: one connection that keeps reconnecting
// (to any server of the list), a file-stored stream of the log's events, a durable push
// consumer per position, plain subjects for spots, talk, where each position is and the
// question "is this position name running?", and a key-value bucket of serial counters.
// Own publications are not echoed back (no echo on the connection). Every call that asks
// the server something waits at most its timeout.
#include "platform/link/net_link.h"

namespace zum {

bool validNetName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace zum

#ifdef ZUM_HAVE_NATS
#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace zum {
namespace {

std::string eventSubject(const std::string& stream) { return "zum." + stream + ".qso"; }
std::string spotSubject(const std::string& stream) { return "zum." + stream + ".spot"; }
std::string noteSubject(const std::string& stream, NetNote kind) {
  return "zum." + stream + (kind == NetNote::Talk ? ".talk" : ".where");
}
std::string counterBucket(const std::string& stream) { return "ZUM_" + stream; }
std::string nameSubject(const std::string& stream, const std::string& pos) { return "zum." + stream + ".pos." + pos; }

// A cluster of three or more servers keeps three copies of the stream, so that one server
// can stop and the stream goes on; fewer servers keep one.
int replicasFor(const std::vector<std::string>& servers) { return servers.size() >= 3 ? 3 : 1; }

// The connection options every use shares: the servers (a user and password in a URL go
// with it), the credentials, TLS for tls:// servers; null with `error` on failure.
natsOptions* makeOptions(const NetLinkConfig& c, int timeoutMs, std::string& error) {
  natsOptions* opts = nullptr;
  if (natsOptions_Create(&opts) != NATS_OK) {
    error = "no memory";
    return nullptr;
  }
  std::vector<const char*> urls;
  bool tls = false;
  for (const std::string& s : c.servers) {
    urls.push_back(s.c_str());
    if (s.rfind("tls://", 0) == 0) tls = true;
  }
  auto fail = [&](const std::string& what) {
    error = what;
    natsOptions_Destroy(opts);
    return nullptr;
  };
  if (natsOptions_SetServers(opts, urls.data(), static_cast<int>(urls.size())) != NATS_OK ||
      natsOptions_SetTimeout(opts, timeoutMs) != NATS_OK || natsOptions_SetNoEcho(opts, true) != NATS_OK)
    return fail("bad server list");
  if (!c.token.empty() && natsOptions_SetToken(opts, c.token.c_str()) != NATS_OK) return fail("bad token");
  if (!c.credsFile.empty() && natsOptions_SetUserCredentialsFromFiles(opts, c.credsFile.c_str(), nullptr) != NATS_OK)
    return fail("credentials file " + c.credsFile + " cannot be used");
  if (tls || !c.caFile.empty()) {
    if (natsOptions_SetSecure(opts, true) != NATS_OK) return fail("no TLS in the NATS library");
    if (!c.caFile.empty() && natsOptions_LoadCATrustedCertificates(opts, c.caFile.c_str()) != NATS_OK)
      return fail("CA file " + c.caFile + " cannot be read");
  }
  return opts;
}

// The words of a refused connection, or empty for a server that is away.
std::string refusalText(natsStatus s, const char* text) {
  std::string t = text ? text : "";
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (s == NATS_CONNECTION_AUTH_FAILED || s == NATS_NOT_PERMITTED || t.find("authorization") != std::string::npos ||
      t.find("authentication") != std::string::npos)
    return "authorisation failed";
  if (s == NATS_SSL_ERROR || t.find("ssl") != std::string::npos || t.find("tls") != std::string::npos ||
      t.find("certificate") != std::string::npos)
    return "TLS failed";
  return {};
}

class NatsLink : public NetLink {
 public:
  explicit NatsLink(NetLinkConfig c) : c_(std::move(c)) {}
  ~NatsLink() override { stop(); }

  void start(EventHandler onEvent, SpotHandler onSpot, NoteHandler onNote) override {
    onEvent_ = std::move(onEvent);
    onSpot_ = std::move(onSpot);
    onNote_ = std::move(onNote);
    std::string error;
    natsOptions* opts = makeOptions(c_, c_.connectTimeoutMs, error);
    if (!opts) {
      std::lock_guard<std::mutex> g(refusalMutex_);
      refusal_ = error;
      return;
    }
    natsOptions_SetMaxReconnect(opts, -1);
    natsOptions_SetReconnectWait(opts, c_.reconnectWaitMs);
    natsOptions_SetReconnectJitter(opts, 0, 0);
    // The first connection is tried in the background like every reconnection, so start-up
    // never waits for a server (with a handler given, the library does not wait either).
    natsOptions_SetRetryOnFailedConnect(opts, true, &NatsLink::onConnected, nullptr);
    natsStatus s = natsConnection_Connect(&nc_, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK && s != NATS_NOT_YET_CONNECTED) {
      nc_ = nullptr;
      return;
    }
    jsOptions jo;
    jsOptions_Init(&jo);
    jo.Wait = c_.requestTimeoutMs;  // every JetStream question has its deadline
    if (natsConnection_JetStream(&js_, nc_, &jo) != NATS_OK) js_ = nullptr;
    natsConnection_Subscribe(&spotSub_, nc_, spotSubject(c_.stream).c_str(), &NatsLink::onSpotMsg, this);
    natsConnection_Subscribe(&talkSub_, nc_, noteSubject(c_.stream, NetNote::Talk).c_str(), &NatsLink::onTalkMsg,
                             this);
    natsConnection_Subscribe(&whereSub_, nc_, noteSubject(c_.stream, NetNote::Where).c_str(), &NatsLink::onWhereMsg,
                             this);
  }

  void stop() override {
    if (!nc_) return;
    // Closing first stops every delivery thread's use of the handlers.
    natsConnection_Close(nc_);
    if (eventSub_) natsSubscription_Destroy(eventSub_);
    if (spotSub_) natsSubscription_Destroy(spotSub_);
    if (talkSub_) natsSubscription_Destroy(talkSub_);
    if (whereSub_) natsSubscription_Destroy(whereSub_);
    if (nameSub_) natsSubscription_Destroy(nameSub_);
    if (kv_) kvStore_Destroy(kv_);
    if (js_) jsCtx_Destroy(js_);
    natsConnection_Destroy(nc_);
    eventSub_ = spotSub_ = talkSub_ = whereSub_ = nameSub_ = nullptr;
    kv_ = nullptr;
    js_ = nullptr;
    nc_ = nullptr;
  }

  bool connected() override { return nc_ && natsConnection_Status(nc_) == NATS_CONN_STATUS_CONNECTED; }

  std::string refusal() override {
    {
      std::lock_guard<std::mutex> g(refusalMutex_);
      if (!refusal_.empty()) return refusal_;
    }
    if (!nc_ || connected()) return {};
    // The retrying connection says only "no server" whatever the server answered: one plain
    // attempt now and then tells a refusal from a server that is away.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextProbe_) return {};
    nextProbe_ = now + std::chrono::seconds(2);
    std::string error;
    natsOptions* opts = makeOptions(c_, c_.connectTimeoutMs, error);
    if (!opts) return error;
    natsConnection* probe = nullptr;
    natsStatus s = natsConnection_Connect(&probe, opts);
    natsOptions_Destroy(opts);
    std::string refused;
    if (s != NATS_OK) {
      natsStatus last = s;
      const char* text = nats_GetLastError(&last);
      refused = refusalText(s, text);
    }
    if (probe) natsConnection_Destroy(probe);
    return refused;
  }

  bool ping(int timeoutMs) override { return connected() && natsConnection_FlushTimeout(nc_, timeoutMs) == NATS_OK; }

  bool prepare(bool& caughtUp, std::string& error) override {
    if (!connected() || !js_) {
      error = "no connection";
      return false;
    }
    jsErrCode jerr = static_cast<jsErrCode>(0);
    jsStreamInfo* si = nullptr;
    natsStatus s = js_GetStreamInfo(&si, js_, c_.stream.c_str(), nullptr, &jerr);
    if (s == NATS_NOT_FOUND) {
      const std::string subject = eventSubject(c_.stream);
      const char* subjects[] = {subject.c_str()};
      jsStreamConfig cfg;
      jsStreamConfig_Init(&cfg);
      cfg.Name = c_.stream.c_str();
      cfg.Subjects = subjects;
      cfg.SubjectsLen = 1;
      cfg.Storage = js_FileStorage;
      cfg.Replicas = replicasFor(c_.servers);
      // A re-sent event is stored once even after a long outage.
      cfg.Duplicates = std::int64_t{48} * 3600 * 1000000000;
      s = js_AddStream(&si, js_, &cfg, nullptr, &jerr);
    }
    if (s != NATS_OK) {
      error = std::string("stream: ") + natsStatus_GetText(s);
      return false;
    }
    const std::uint64_t stored = si->State.Msgs;
    jsStreamInfo_Destroy(si);
    // Made ready now, so that the first QSO's number does not wait for it.
    if (c_.counters) counterBucketReady();
    if (eventSub_) {
      caughtUp = false;  // the consumer goes on where it stood; its messages say how far
      return true;
    }
    // The first time in a run the consumer starts again at the stream's start, so the view
    // is rebuilt from everything stored.
    js_DeleteConsumer(js_, c_.stream.c_str(), c_.position.c_str(), nullptr, nullptr);
    jsSubOptions so;
    jsSubOptions_Init(&so);
    so.Stream = c_.stream.c_str();
    so.ManualAck = true;
    so.Config.Durable = c_.position.c_str();
    so.Config.DeliverPolicy = js_DeliverAll;
    so.Config.AckPolicy = js_AckExplicit;
    so.Config.MaxAckPending = 20000;
    // An event delivered just before the server went away comes again soon after.
    so.Config.AckWait = std::int64_t{2} * 1000000000;
    s = js_Subscribe(&eventSub_, js_, eventSubject(c_.stream).c_str(), &NatsLink::onEventMsg, this, nullptr, &so,
                     &jerr);
    if (s != NATS_OK) {
      eventSub_ = nullptr;
      error = std::string("consumer: ") + natsStatus_GetText(s);
      return false;
    }
    natsSubscription_SetPendingLimits(eventSub_, -1, -1);
    if (!nameSub_)
      natsConnection_Subscribe(&nameSub_, nc_, nameSubject(c_.stream, c_.position).c_str(), &NatsLink::onNameMsg,
                               this);
    caughtUp = stored == 0;
    return true;
  }

  bool nameInUse() override {
    if (!connected()) return false;
    natsMsg* reply = nullptr;
    const std::string me = std::to_string(c_.instance);
    natsStatus s = natsConnection_Request(&reply, nc_, nameSubject(c_.stream, c_.position).c_str(), me.data(),
                                          static_cast<int>(me.size()), c_.requestTimeoutMs);
    bool inUse = false;
    if (s == NATS_OK && reply) inUse = std::string_view(natsMsg_GetData(reply), natsMsg_GetDataLength(reply)) != me;
    if (reply) natsMsg_Destroy(reply);
    return inUse;
  }

  bool publishEvent(std::string_view msgId, std::string_view data) override {
    if (!connected() || !js_) return false;
    natsMsg* msg = nullptr;
    if (natsMsg_Create(&msg, eventSubject(c_.stream).c_str(), nullptr, data.data(), static_cast<int>(data.size())) !=
        NATS_OK)
      return false;
    const std::string id(msgId);
    jsPubOptions po;
    jsPubOptions_Init(&po);
    po.MsgId = id.c_str();
    po.MaxWait = c_.requestTimeoutMs;
    jsPubAck* ack = nullptr;
    natsStatus s = js_PublishMsg(&ack, js_, msg, &po, nullptr);
    if (ack) jsPubAck_Destroy(ack);
    natsMsg_Destroy(msg);
    return s == NATS_OK;
  }

  bool publishSpot(std::string_view line) override {
    if (!connected()) return false;
    return natsConnection_Publish(nc_, spotSubject(c_.stream).c_str(), line.data(), static_cast<int>(line.size())) ==
           NATS_OK;
  }

  bool publishNote(NetNote kind, std::string_view data) override {
    if (!connected()) return false;
    return natsConnection_Publish(nc_, noteSubject(c_.stream, kind).c_str(), data.data(),
                                  static_cast<int>(data.size())) == NATS_OK;
  }

  // The bucket of the serial counters, found or made.
  bool counterBucketReady() {
    if (kv_) return true;
    const std::string bucket = counterBucket(c_.stream);
    natsStatus s = js_KeyValue(&kv_, js_, bucket.c_str());
    if (s == NATS_NOT_FOUND) {
      kvConfig cfg;
      kvConfig_Init(&cfg);
      cfg.Bucket = bucket.c_str();
      cfg.History = 1;
      cfg.StorageType = js_FileStorage;
      cfg.Replicas = replicasFor(c_.servers);
      s = js_CreateKeyValue(&kv_, js_, &cfg);
    }
    if (s != NATS_OK) kv_ = nullptr;
    return kv_ != nullptr;
  }

  std::optional<std::uint32_t> takeNumber(const std::string& key, std::uint32_t atLeast) override {
    if (!connected() || !js_ || !counterBucketReady()) return std::nullopt;
    // Compare-and-set: a position that lost the race reads the counter again.
    for (int attempt = 0; attempt < 20 && connected(); ++attempt) {
      kvEntry* e = nullptr;
      std::uint32_t value = 0;
      std::uint64_t revision = 0;
      natsStatus s = kvStore_Get(&e, kv_, key.c_str());
      if (s == NATS_OK && e) {
        const char* text = kvEntry_ValueString(e);
        value = static_cast<std::uint32_t>(std::strtoul(text ? text : "0", nullptr, 10));
        revision = kvEntry_Revision(e);
        kvEntry_Destroy(e);
      } else if (s != NATS_NOT_FOUND) {
        return std::nullopt;
      }
      const std::uint32_t next = std::max(value, atLeast) + 1;
      const std::string text = std::to_string(next);
      std::uint64_t rev = 0;
      s = revision ? kvStore_UpdateString(&rev, kv_, key.c_str(), text.c_str(), revision)
                   : kvStore_CreateString(&rev, kv_, key.c_str(), text.c_str());
      if (s == NATS_OK) return next;
      if (s == NATS_TIMEOUT || !connected()) return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  static void onConnected(natsConnection*, void*) {}
  static void onEventMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    StoredEvent e;
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) == NATS_OK && meta) {
      e.pending = meta->NumPending;
      e.sequence = meta->Sequence.Stream;
      e.storedMs = meta->Timestamp / 1000000;
      jsMsgMetaData_Destroy(meta);
    }
    const char* data = natsMsg_GetData(msg);
    e.data = std::string_view(data ? data : "", static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
    if (self->onEvent_) self->onEvent_(e);
    natsMsg_Ack(msg, nullptr);
    natsMsg_Destroy(msg);
  }
  static void onSpotMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    const char* data = natsMsg_GetData(msg);
    if (self->onSpot_) self->onSpot_(std::string_view(data ? data : "", natsMsg_GetDataLength(msg)));
    natsMsg_Destroy(msg);
  }
  static void onTalkMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    static_cast<NatsLink*>(closure)->note(NetNote::Talk, msg);
  }
  static void onWhereMsg(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    static_cast<NatsLink*>(closure)->note(NetNote::Where, msg);
  }
  void note(NetNote kind, natsMsg* msg) {
    const char* data = natsMsg_GetData(msg);
    if (onNote_) onNote_(kind, std::string_view(data ? data : "", static_cast<std::size_t>(natsMsg_GetDataLength(msg))));
    natsMsg_Destroy(msg);
  }
  // Another run asks whether this name is taken: it is.
  static void onNameMsg(natsConnection* nc, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsLink*>(closure);
    const char* reply = natsMsg_GetReply(msg);
    const std::string me = std::to_string(self->c_.instance);
    if (reply) natsConnection_Publish(nc, reply, me.data(), static_cast<int>(me.size()));
    natsMsg_Destroy(msg);
  }

  NetLinkConfig c_;
  EventHandler onEvent_;
  SpotHandler onSpot_;
  NoteHandler onNote_;
  natsConnection* nc_ = nullptr;
  jsCtx* js_ = nullptr;
  kvStore* kv_ = nullptr;
  natsSubscription* eventSub_ = nullptr;
  natsSubscription* spotSub_ = nullptr;
  natsSubscription* talkSub_ = nullptr;
  natsSubscription* whereSub_ = nullptr;
  natsSubscription* nameSub_ = nullptr;
  std::mutex refusalMutex_;
  std::string refusal_;
  std::chrono::steady_clock::time_point nextProbe_{};  // the options could not be made (a credentials file that is not there)
};

}  // namespace

std::unique_ptr<NetLink> makeNatsLink(const NetLinkConfig& config) { return std::make_unique<NatsLink>(config); }

bool readNatsStream(const NetLinkConfig& config, std::vector<std::string>& events, std::string& error,
                    std::int64_t* firstStored) {
  const std::string& stream = config.stream;
  if (firstStored) *firstStored = 0;
  natsOptions* opts = makeOptions(config, 2000, error);
  if (!opts) return false;
  natsConnection* nc = nullptr;
  natsStatus s = natsConnection_Connect(&nc, opts);
  natsOptions_Destroy(opts);
  if (s != NATS_OK) {
    natsStatus last = s;
    const char* text = nats_GetLastError(&last);
    const std::string refused = refusalText(s, text);
    error = refused.empty() ? std::string("cannot connect: ") + natsStatus_GetText(s) : refused;
    return false;
  }
  jsCtx* js = nullptr;
  jsStreamInfo* si = nullptr;
  natsSubscription* sub = nullptr;
  bool ok = false;
  if (natsConnection_JetStream(&js, nc, nullptr) == NATS_OK &&
      (s = js_GetStreamInfo(&si, js, stream.c_str(), nullptr, nullptr)) == NATS_OK) {
    std::uint64_t left = si->State.Msgs;
    ok = true;
    if (left > 0) {
      jsSubOptions so;
      jsSubOptions_Init(&so);
      so.Stream = stream.c_str();
      so.Ordered = true;
      so.Config.DeliverPolicy = js_DeliverAll;
      s = js_SubscribeSync(&sub, js, eventSubject(stream).c_str(), nullptr, &so, nullptr);
      ok = s == NATS_OK;
      while (ok && left > 0) {
        natsMsg* msg = nullptr;
        if ((s = natsSubscription_NextMsg(&msg, sub, 5000)) != NATS_OK) {
          ok = false;
          break;
        }
        const char* data = natsMsg_GetData(msg);
        events.emplace_back(data ? data : "", static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
        jsMsgMetaData* meta = nullptr;
        if (natsMsg_GetMetaData(&meta, msg) == NATS_OK && meta) {
          left = meta->NumPending;
          if (firstStored && events.size() == 1) *firstStored = meta->Timestamp / 1000000000;
          jsMsgMetaData_Destroy(meta);
        } else {
          --left;
        }
        natsMsg_Destroy(msg);
      }
    }
  }
  if (!ok) error = std::string("stream ") + stream + ": " + natsStatus_GetText(s);
  if (sub) natsSubscription_Destroy(sub);
  if (si) jsStreamInfo_Destroy(si);
  if (js) jsCtx_Destroy(js);
  natsConnection_Destroy(nc);
  return ok;
}

}  // namespace zum

#else  // built without the NATS library: no server is ever reached

namespace zum {

std::unique_ptr<NetLink> makeNatsLink(const NetLinkConfig&) { return nullptr; }

bool readNatsStream(const NetLinkConfig&, std::vector<std::string>&, std::string& error, std::int64_t*) {
  error = "built without NATS";
  return false;
}

}  // namespace zum
#endif
