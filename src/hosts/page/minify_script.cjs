// Copies a script into the site minified by terser (Debian's node-terser): without comments and
// white space, its local names shortened. Property names stay as they are, and so do the names
// at the top of the script, which the page's other scripts reach (createTangleburr).
//
//   node minify_script.cjs TERSER_DIRECTORY SOURCE DESTINATION
'use strict';

const fs = require('fs');

const [terserDirectory, source, destination] = process.argv.slice(2);
const { minify } = require(terserDirectory);

minify(fs.readFileSync(source, 'utf8'), {
  ecma: 2020,
  compress: true,
  mangle: true,
  format: { comments: false },
}).then((result) => {
  fs.writeFileSync(destination, `${result.code}\n`);
}).catch((error) => {
  console.error(`${source}: ${error.message || error}`);
  process.exit(1);
});
