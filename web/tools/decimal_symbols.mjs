// The decimal symbol of each locale, as the build machine's ICU (CLDR) has
// it, for the page to read its locale's symbol from the browser's language
// without a number format of its own (a browser's first one costs some ten
// milliseconds of setting up, which the first result would wait for). Only
// "," and "." matter to the page: the languages that write ",", and the
// language-region pairs that differ from their language.
const letters = [...'abcdefghijklmnopqrstuvwxyz'];
const codes = (length) => (length === 0 ? [''] : codes(length - 1).flatMap((head) => letters.map((l) => head + l)));
const symbolOf = (tag) => new Intl.NumberFormat(tag).formatToParts(1.5).find((part) => part.type === 'decimal')?.value;

export function decimalSymbolTable() {
  const known = (tag) => Intl.NumberFormat.supportedLocalesOf([tag], { localeMatcher: 'lookup' }).length > 0;
  const canonical = (tag) => Intl.getCanonicalLocales(tag)[0] === tag;
  // Two-letter codes also in their old spellings (in, iw), three-letter ones
  // only where they are a language's own code.
  const languages = [...codes(2).filter(known), ...codes(3).filter((tag) => canonical(tag) && known(tag))];
  const regionNames = new Intl.DisplayNames('en', { type: 'region', fallback: 'none' });
  const regions = [...codes(2).map((c) => c.toUpperCase()), '001', '150', '419'].filter((r) => regionNames.of(r) !== undefined);
  const comma = languages.filter((language) => symbolOf(language) === ',');
  const differing = [];
  for (const language of languages.filter(canonical)) {
    const own = comma.includes(language);
    for (const region of regions) if ((symbolOf(`${language}-${region}`) === ',') !== own) differing.push(`${language}-${region}`);
  }
  return { comma, differing };
}
