-- wrk's side of bench/backend_load.py. TARVO_BENCH_MODE chooses the requests:
--   form    a form POST of the body in the file TARVO_BENCH_BODY (the game's default request
--           parameters), the same bytes every time
--   ingest  a batch of the analytics providers with TARVO_BENCH_EVENTS events, each with a new
--           batch identifier, session and device, so every one is stored
-- done() prints one JSON line of the run's figures for the script to read.
local mode = os.getenv("TARVO_BENCH_MODE") or "form"

if mode == "form" then
  local file = assert(io.open(assert(os.getenv("TARVO_BENCH_BODY"), "TARVO_BENCH_BODY is unset"), "rb"))
  wrk.method = "POST"
  wrk.body = file:read("*a")
  file:close()
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
elseif mode == "ingest" then
  local events = tonumber(os.getenv("TARVO_BENCH_EVENTS") or "10")
  local digits = "0123456789abcdef"
  local function hex(count)
    local text = {}
    for i = 1, count do
      local at = math.random(1, 16)
      text[i] = digits:sub(at, at)
    end
    return table.concat(text)
  end
  local list = {}
  for seq = 1, events do
    list[seq] = string.format(
      '{"seq":%d,"time":"2026-12-31T17:00:00.123Z","name":"LevelFinish","params":{"hero":"2","level":"5"},"kind":"event"}',
      seq)
  end
  local tail = '","events":[' .. table.concat(list, ",") .. ']}'
  local head = '{"provider":"flurry","api_key":"bench-key",' ..
    '"app":{"package":"com.tarvo.hexabrawl","platform":"Google_PlayStore","version":"1.0"},"batch_id":"'
  local headers = {["Content-Type"] = "application/json"}

  function init(args)
    math.randomseed(os.time() + math.floor(os.clock() * 1000000) + tonumber(tostring({}):match("0x(%x+)"), 16))
  end

  function request()
    local body = head .. hex(32) .. '","device_id":"' .. hex(16) .. '","session":"' .. hex(32) .. tail
    return wrk.format("POST", nil, headers, body)
  end
else
  error("TARVO_BENCH_MODE must be form or ingest, not " .. mode)
end

function done(summary, latency, requests)
  local errors = summary.errors
  io.write(string.format(
    '{"requests":%d,"duration_us":%d,"connect":%d,"read":%d,"write":%d,"status":%d,"timeout":%d,' ..
    '"p50_us":%d,"p99_us":%d,"max_us":%d}\n',
    summary.requests, summary.duration, errors.connect, errors.read, errors.write, errors.status, errors.timeout,
    latency:percentile(50), latency:percentile(99), latency.max))
end
