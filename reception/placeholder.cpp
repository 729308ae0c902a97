// replaced by the receive assembly
