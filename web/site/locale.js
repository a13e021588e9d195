// The browser's first number format costs some milliseconds of setting up
// its locale data, done once for all of the page's threads: paid here, off
// the page's own, and the locale's decimal symbol sent back.
postMessage(new Intl.NumberFormat().formatToParts(1.5).find((part) => part.type === 'decimal')?.value);
