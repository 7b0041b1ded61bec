#include "app/exit_status.h"

#include <new>

#include "app/options.h"
#include "records/demo.h"
#include "records/output_error.h"
#include "services/program_exit.h"

namespace tangleburr::app {

Failure currentFailure() {
  try {
    throw;
  } catch (const UsageError& error) {
    return {kExitBadInput, error.what(), true};
  } catch (const records::DemoError& error) {
    return {kExitBadInput, error.what(), false};
  } catch (const records::OutputError& error) {
    return {kExitFailure, error.what(), false};
  } catch (const services::IllegalFunctionCall& error) {
    return {kExitFailure, std::string("Illegal function call: ") + error.what(), false};
  } catch (const services::HostFailure& error) {
    return {kExitFailure, error.what(), false};
  } catch (const std::bad_alloc&) {
    // Short enough to need no memory of its own (a string's inline buffer).
    return {kExitFailure, "out of memory", false};
  }
}

}  // namespace tangleburr::app
