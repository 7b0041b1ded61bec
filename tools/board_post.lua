-- wrk: every request posts one demo to a score board (tools/measure_board.py).
--   wrk -s tools/board_post.lua http://HOST:PORT/api/runs?player=wrk -- DEMO
-- Replies other than 201 are counted and printed at the end.

local refused = 0

function init(args)
  local file = assert(io.open(args[1], "rb"))
  wrk.method = "POST"
  wrk.body = file:read("*a")
  wrk.headers["Content-Type"] = "text/plain"
  file:close()
end

function response(status, headers, body)
  if status ~= 201 then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  io.write(string.format("p99 %.3f ms, p50 %.3f ms, errors %d\n", latency:percentile(99) / 1000,
                         latency:percentile(50) / 1000, summary.errors.status +
                         summary.errors.connect + summary.errors.read + summary.errors.write +
                         summary.errors.timeout))
end
