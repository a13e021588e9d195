// The inputs the page's benchmarks convert, the same on every side of a
// comparison, and the tool's time on them.
import { spawn } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';

// The lines bench/batch_scaling.sh makes.
export function typicalLines(n) {
  const codes = ['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'];
  const out = [];
  for (let i = 0; i < n; i++) out.push(`${codes[i % 12]}\t${(i * 7919) % 10000}.${String(i % 100).padStart(2, '0')}\n`);
  return out.join('');
}

// A German bank's ledger of n records, and the options that convert it.
export const ledgerOptions = { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', currency: 'Währung', to: 'EUR,DEM', texts: 'both' };
export function ledger(n) {
  const codes = ['DEM', 'Euro', 'FRF', 'ITL', 'ATS', 'BEF', 'NLG', 'PTE'];
  const out = ['Buchungstag;Empfänger;Betrag;Währung\n'];
  for (let i = 1; i <= n; i++)
    out.push(`02.01.2001;Empfänger ${i % 997};${i % 3 ? '' : '-'}${((i * 7919) % 100000).toLocaleString('de-DE')},${String(i % 100).padStart(2, '0')};${codes[i % 8]}\n`);
  return Buffer.from(out.join(''));
}

// The tool's arguments for the ledger.
export function ledgerArguments() {
  const args = ['--csv', '--threads', '1'];
  for (const [name, value] of Object.entries(ledgerOptions)) args.push(`--${name}`, value);
  return args;
}

// The tool's time on a file, writing to /dev/null as it runs in use (through
// node's pipes, hashed as it went, it looked 1.8x slower), or to
// `outputFile` for a run whose output is hashed, not timed. Status 1 (some
// records failed) is an answer too.
export function timeTool(tool, args, inputFile, outputFile = '/dev/null') {
  return new Promise((resolve, reject) => {
    const stdin = openSync(inputFile, 'r');
    const stdout = openSync(outputFile, 'w');
    const started = process.hrtime.bigint();
    const child = spawn(tool, args, { stdio: [stdin, stdout, 'inherit'] });
    child.on('error', reject);
    child.on('close', (code) => {
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      closeSync(stdin);
      closeSync(stdout);
      if (code === 0 || code === 1) resolve(seconds);
      else reject(new Error(`${tool} exited with ${code}`));
    });
  });
}
