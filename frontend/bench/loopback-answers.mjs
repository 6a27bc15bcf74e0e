// A server on 127.0.0.1 that answers every request of the outbox drain at
// once, as the drain benchmark's in-process answers do: a batch with one
// created record per operation, any other request with one record. Prints
// its port on the first line; SIGTERM stops it.
//   node bench/loopback-answers.mjs
import { createServer } from 'node:http';

let nextId = 1;
const server = createServer((req, res) => {
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString('utf8')) : {};
    const answer = req.url.endsWith('/push-batch/')
      ? { results: body.operations.map(() => ({ status_code: 201, data: { id: nextId++ } })) }
      : { id: nextId++ };
    const text = JSON.stringify(answer);
    res.writeHead(201, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) });
    res.end(text);
  });
});
server.keepAliveTimeout = 60_000;
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.on('SIGTERM', () => server.close(() => process.exit(0)));
