// The inputs the page's benchmarks convert, the same on every side of a
// comparison.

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
