// The page's own preload hints (its <link rel="modulepreload"> and
// <link rel="preload"> elements) as the value of a Link header, so that a
// server that sends it lets the browser start those fetches as the answer's
// headers come, before it has read the page's head.
export function preloadHeader(page) {
  return [...String(page).matchAll(/<link rel="(modulepreload|preload)" href="([^"]*)"([^>]*)>/g)]
    .map(([, rel, href, rest]) => {
      const as = /\bas="([^"]*)"/.exec(rest)?.[1];
      return `<${href}>; rel=${rel}${as ? `; as=${as}` : ''}${/\bcrossorigin\b/.test(rest) ? '; crossorigin' : ''}`;
    }).join(', ');
}
